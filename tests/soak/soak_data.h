// The rows the soak adds to the demo database, one set per client, so that no two clients touch
// the same rating line or payment and each client can tell what the database must hold.
#pragma once

#include <string>

namespace kivo::soak {

inline constexpr int kRatedLinesPerClient = 3;
inline constexpr int kInvoicesPerClient = 4;
// Invoices 0 and 1 of each client exist from the start in state "NEW"; the others are made by the
// first payment notification.
inline constexpr int kInvoicesMadeBeforehand = 2;

inline int OrderId(int client) { return 100000 + client; }
inline int TransId(int client, int line) { return 1000000 + client * 10 + line; }
inline std::string OrderNumber(int client) { return "S-" + std::to_string(client); }
inline std::string Invoice(int client, int invoice) {
  return "SOAK-" + std::to_string(client) + "-" + std::to_string(invoice);
}

}  // namespace kivo::soak
