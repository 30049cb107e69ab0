// Services: user sign-in.
#include "services/service_registry.h"

namespace kivo {

void RegisterSignInServices(ServiceRegistry&) {}

}  // namespace kivo
