// The stock-take upload: a counting device's result stored as a new stock-take document (one
// INV_STOCKTAKE row and one INV_STOCKDETAIL row per checked line), with a copy of every received
// document kept in the received-data archive.
#pragma once

#include "common/date_time.h"
#include "http/request.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kivo {

class Twebdm;

inline constexpr std::string_view kReceivedDataFolderName = "receivedDatas";

// Stores the stock-take of the request body and leaves {"success":true,"data":{"success":true}} in
// `replyText`. The header row and all its lines are stored in one transaction: a failure stores
// none of them, though the archive file written before the header stays, and spent ids are not
// given back. Every failure escapes as an exception.
void SaveMobileItemCheck(Twebdm& module, const http::Request& request, std::string& replyText);

// Writes `documentText` and CR LF to programFolder/receivedDatas/<yyyymmdd of `day`>/
// jsonData_<stocktakeId>.json, creating the folders when they are missing (a folder that another
// upload creates at the same moment is simply used) and replacing a file of that name. Returns the
// file's path. Throws std::runtime_error "Cannot create file "<path>". <reason>", leaving no file behind.
std::filesystem::path SaveReceivedData(const std::filesystem::path& programFolder, const DateTime& day,
                                       std::string_view documentText, std::int64_t stocktakeId);

// The date text of an upload as the conversion reads it: every ".000" removed, then every "-"
// turned into "/".
std::string RewriteStockDate(std::string_view text);

// Told the row count of every successful execution of the stock-detail insert, for diagnostics
// and tests. Set it while no upload runs; null, the default, tells no one.
using StockDetailExecutionObserver = void (*)(std::size_t rows);
void SetStockDetailExecutionObserver(StockDetailExecutionObserver observer);

}  // namespace kivo
