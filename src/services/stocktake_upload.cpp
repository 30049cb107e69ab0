// Services: stock-take upload.
#include "services/service_registry.h"

namespace kivo {

void RegisterStocktakeUploadServices(ServiceRegistry&) {}

}  // namespace kivo
