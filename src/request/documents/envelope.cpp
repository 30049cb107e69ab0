/*
 * Builds the compact failure reply from a new object holding only the success and error members.
 */
#include "request/documents/envelope.h"

#include "request/documents/object.h"

namespace kivo::json {

std::string FailureDocument(std::string_view message) {
  auto reply = Object::New();
  reply->SetBoolean("success", false);
  reply->SetString("error", message);
  return reply->ToCompact();
}

}  // namespace kivo::json
