// Every service of the API, by the action name that calls it.
#pragma once

#include "request/service_registry.h"

namespace kivo {

const ServiceRegistry& AllServices();

// Each family adds its own entries.
void RegisterOrderServices(ServiceRegistry& registry);
void RegisterReferenceListServices(ServiceRegistry& registry);
void RegisterSignInServices(ServiceRegistry& registry);
void RegisterStockBalanceServices(ServiceRegistry& registry);
void RegisterBarcodeServices(ServiceRegistry& registry);
void RegisterStocktakeUploadServices(ServiceRegistry& registry);
void RegisterQPayServices(ServiceRegistry& registry);

}  // namespace kivo
