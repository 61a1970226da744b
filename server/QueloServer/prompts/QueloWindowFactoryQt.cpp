#include "QueloWindowFactoryQt.h"

#include "AuthenticationAllowDenyForm.h"
#include "AuthenticationCodeForm.h"

QWidget* QueloWindowFactoryQt::createWindowWithResourceId(int resourceId)
{
    switch (resourceId) {
    case 142:
        return new AuthenticationAllowDenyForm;
    case 143:
        return new AuthenticationCodeForm;
    default:
        return nullptr;
    }
}
