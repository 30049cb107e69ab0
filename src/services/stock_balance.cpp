// Services: stock balance for counting.
#include "services/service_registry.h"

namespace kivo {

void RegisterStockBalanceServices(ServiceRegistry&) {}

}  // namespace kivo
