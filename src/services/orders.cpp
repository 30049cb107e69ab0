// Services: orders and service ratings.
#include "services/service_registry.h"

namespace kivo {

void RegisterOrderServices(ServiceRegistry&) {}

}  // namespace kivo
