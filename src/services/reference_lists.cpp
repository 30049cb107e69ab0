// Services: reference lists.
#include "services/service_registry.h"

namespace kivo {

void RegisterReferenceListServices(ServiceRegistry&) {}

}  // namespace kivo
