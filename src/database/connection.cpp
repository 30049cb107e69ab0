/*
 * Passes every Connection call to a ConnectionState owned through unique_ptr; the destructor is
 * defined here because that type is complete only here.
 */
#include "database/connection.h"

#include "database/connection_state.h"

namespace kivo::db {

Connection::Connection(ConnectionSettings settings)
    : state_(std::make_unique<detail::ConnectionState>(std::move(settings))) {}

Connection::~Connection() = default;

void Connection::Open() { state_->Open(); }

void Connection::Close() { state_->Close(); }

bool Connection::IsOpen() const { return state_->IsOpen(); }

const ConnectionSettings& Connection::Settings() const { return state_->Settings(); }

}  // namespace kivo::db
