// A stand-in for one start of the server: sets the TLS endpoint up in the
// HOME it was given and prints the public fingerprint, never a key.
#include "QueloCredentialStore.h"
#include "QueloSSL.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

int start()
{
    bool ready = QueloSSL::sharedSSL().ssl_init();
    printf("init %d\n", ready ? 1 : 0);
    printf("fingerprint %s\n", QueloSSL::sharedSSL().publicKeySHA1().c_str());
    return ready ? 0 : 1;
}

// Puts a file's bytes into the credential store as the server key.
int putKey(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return QueloCredentialStore::shared().put("ServerKey", bytes) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "start") == 0)
        return start();
    if (argc == 3 && strcmp(argv[1], "put-key") == 0)
        return putKey(argv[2]);
    fprintf(stderr, "usage: QueloTlsProbe start | put-key FILE\n");
    return 2;
}
