#include "QueloCredentialStoreImplSecret.h"

#include "QueloLogThread.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

namespace {

// Bounds the one call made before we know a service is there.
const int kProbeTimeoutMilliseconds = 3000;

// A client that refuses every prompt: the server runs unattended, and a
// prompt that cannot be shown would leave the caller waiting for ever.
struct QueloNoPromptService {
    SecretService parent;
};

struct QueloNoPromptServiceClass {
    SecretServiceClass parentClass;
};

G_DEFINE_TYPE(QueloNoPromptService, quelo_no_prompt_service, SECRET_TYPE_SERVICE)

void setPromptRefused(GError** error)
{
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED,
        "the Secret Service asked for a prompt (is the keyring locked?)");
}

GVariant* refusePromptSync(SecretService*, SecretPrompt*, GCancellable*, const GVariantType*, GError** error)
{
    setPromptRefused(error);
    return nullptr;
}

void refusePromptAsync(SecretService* self, SecretPrompt*, const GVariantType*, GCancellable*,
    GAsyncReadyCallback callback, gpointer userData)
{
    GTask* task = g_task_new(self, nullptr, callback, userData);
    GError* error = nullptr;
    setPromptRefused(&error);
    g_task_return_error(task, error);
    g_object_unref(task);
}

GVariant* refusePromptFinish(SecretService*, GAsyncResult* result, GError** error)
{
    return static_cast<GVariant*>(g_task_propagate_pointer(G_TASK(result), error));
}

void quelo_no_prompt_service_class_init(QueloNoPromptServiceClass* serviceClass)
{
    serviceClass->parentClass.prompt_sync = refusePromptSync;
    serviceClass->parentClass.prompt_async = refusePromptAsync;
    serviceClass->parentClass.prompt_finish = refusePromptFinish;
}

void quelo_no_prompt_service_init(QueloNoPromptService*) { }

SecretSchema makeSchema()
{
    SecretSchema schema;
    memset(&schema, 0, sizeof schema);
    schema.name = QUELO_SETTINGS_PREFIX ".Credential";
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0].name = "name";
    schema.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return schema;
}

const SecretSchema* credentialSchema()
{
    static const SecretSchema schema = makeSchema();
    return &schema;
}

// The attributes that find one item; the table borrows the name's text.
GHashTable* attributesFor(const std::string& name)
{
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("name"), const_cast<char*>(name.c_str()));
    return attributes;
}

void logFailure(const char* action, const std::string& name, GError* error)
{
    QueloLog(LOG_TYPE::ERROR, "Credential store: cannot %s %s: %s", action, name.c_str(),
        error != nullptr ? error->message : "unknown error");
    g_clear_error(&error);
}

// Connecting must not start a bus: GLib would fall back to autolaunching
// one when it finds no address.
bool sessionBusAddressKnown()
{
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && address[0] != '\0')
        return strstr(address, "autolaunch:") == nullptr;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/')
        return false;
    struct stat info { };
    std::string socketPath = std::string(runtime) + "/bus";
    return stat(socketPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Asks the bus whether the service is running, without activating it.
bool secretServiceRuns(GDBusConnection* bus)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kProbeTimeoutMilliseconds, nullptr, &error);
    if (reply == nullptr) {
        QueloLog(LOG_TYPE::DEBUG, "Credential store: the session bus does not answer: %s", error->message);
        g_clear_error(&error);
        return false;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned != FALSE;
}

bool secretServiceAvailable()
{
    if (!sessionBusAddressKnown())
        return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        QueloLog(LOG_TYPE::DEBUG, "Credential store: no session bus: %s", error->message);
        g_clear_error(&error);
        return false;
    }
    // The shared connection would otherwise end the process when the bus goes.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    bool runs = secretServiceRuns(bus);
    g_object_unref(bus);
    return runs;
}

} // namespace

QueloCredentialStoreImplSecret* QueloCredentialStoreImplSecret::connect()
{
    if (!secretServiceAvailable())
        return nullptr;
    GError* error = nullptr;
    SecretService* service = secret_service_open_sync(
        quelo_no_prompt_service_get_type(), nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (service == nullptr) {
        QueloLog(LOG_TYPE::WARNING, "Credential store: the Secret Service does not open: %s",
            error != nullptr ? error->message : "unknown error");
        g_clear_error(&error);
        return nullptr;
    }
    return new QueloCredentialStoreImplSecret(service);
}

QueloCredentialStoreImplSecret::QueloCredentialStoreImplSecret(_SecretService* service)
    : service_(service)
{
}

QueloCredentialStoreImplSecret::~QueloCredentialStoreImplSecret() { g_object_unref(service_); }

bool QueloCredentialStoreImplSecret::put(const std::string& name, const std::string& secret)
{
    if (!isValidName(name))
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    GHashTable* attributes = attributesFor(name);
    SecretValue* value
        = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "application/octet-stream");
    std::string label = "Quelo Connect " + name;
    GError* error = nullptr;
    gboolean stored = secret_service_store_sync(
        service_, credentialSchema(), attributes, SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error);
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    if (!stored)
        logFailure("store", name, error);
    return stored != FALSE;
}

bool QueloCredentialStoreImplSecret::get(const std::string& name, std::string& secret)
{
    if (!isValidName(name))
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    GHashTable* attributes = attributesFor(name);
    GError* error = nullptr;
    SecretValue* value = secret_service_lookup_sync(service_, credentialSchema(), attributes, nullptr, &error);
    g_hash_table_unref(attributes);
    if (value == nullptr) {
        if (error != nullptr)
            logFailure("read", name, error);
        return false;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    secret.assign(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
    secret_value_unref(value);
    return true;
}

bool QueloCredentialStoreImplSecret::remove(const std::string& name)
{
    if (!isValidName(name))
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    GHashTable* attributes = attributesFor(name);
    GError* error = nullptr;
    secret_service_clear_sync(service_, credentialSchema(), attributes, nullptr, &error);
    g_hash_table_unref(attributes);
    if (error == nullptr)
        return true;
    logFailure("remove", name, error);
    return false;
}
