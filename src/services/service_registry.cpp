/*
 * Builds the registry once, on the first call, by letting each service family add its entries;
 * every later call returns that same instance.
 */
#include "services/service_registry.h"

namespace kivo {

const ServiceRegistry& AllServices() {
  static const ServiceRegistry registry = [] {
    ServiceRegistry r;
    RegisterOrderServices(r);
    RegisterReferenceListServices(r);
    RegisterSignInServices(r);
    RegisterStockBalanceServices(r);
    RegisterBarcodeServices(r);
    RegisterStocktakeUploadServices(r);
    RegisterQPayServices(r);
    return r;
  }();
  return registry;
}

}  // namespace kivo
