// Services: barcode list.
#include "services/service_registry.h"

namespace kivo {

void RegisterBarcodeServices(ServiceRegistry&) {}

}  // namespace kivo
