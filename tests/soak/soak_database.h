// The soak's database: made before the run, and compared after it with what the clients were
// told, so that a stored upload, rating or payment state that went missing shows.
#pragma once

#include "database/connection.h"
#include "route_mix.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kivo::soak {

// Creates the database `settings` name: the schema, the balance procedure of the KIVOF edition,
// the demo data, and for each of `clients` clients an order with its rating lines and its
// payments (soak_data.h).
void CreateSoakDatabase(const db::ConnectionSettings& settings, int clients);

struct DataFindings {
  int uploadsSent = 0;
  int uploadsAcknowledged = 0;   // answered with success: each found whole
  int uploadsFailed = 0;         // answered with an error: each found whole or not at all
  int uploadsFailedButStored = 0;
  int stocktakes = 0;            // headers in the database
  long long detailRows = 0;
  int archiveFiles = 0;
  int archivesWithoutStocktake = 0;  // uploads that failed after their copy was written
  int ratingLinesCompared = 0;
  int paymentsCompared = 0;
  int statusAnswersCompared = 0;
  std::vector<std::string> violations;
};

// Compares the database and the stock-take archive under `programFolder` with the clients'
// ledgers: every acknowledged upload, rating and payment state must be there, and nothing else.
DataFindings CheckStoredData(const db::ConnectionSettings& settings, const std::filesystem::path& programFolder,
                             const std::vector<const ClientLedger*>& ledgers);

}  // namespace kivo::soak
