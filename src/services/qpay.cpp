// Services: QPay payment records.
#include "services/service_registry.h"

namespace kivo {

void RegisterQPayServices(ServiceRegistry&) {}

}  // namespace kivo
