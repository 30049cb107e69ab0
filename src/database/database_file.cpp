/*
 * Creates or drops a whole database through the client library's dispatcher. A shared helper
 * builds a DPB holding the user, password and character set, then passes it to a callback. The
 * callback adds its own items and creates or attaches. Any engine exception is turned into Error
 * carrying the engine's message, and the provider and attachment interfaces are released on every
 * path.
 */
#include "database/database_file.h"

#include <memory>

#include "common/text.h"
#include "database/client_library_internal.h"
#include "database/connection_state.h"
#include "database/error.h"

namespace kivo::db {
namespace {

// Lets unique_ptr give the status object back with dispose() rather than delete, so it is freed
// even when the work throws.
struct StatusDisposer {
  void operator()(Firebird::IStatus* status) const { status->dispose(); }
};

// Runs `work(master, status, dpb)` with a DPB holding the settings' credentials and character set,
// turning the engine's errors into Error.
template <class Work>
void WithAttachmentParameters(const ConnectionSettings& settings, Work&& work) {
  Firebird::IMaster* master = detail::MasterInterface(settings.clientLibrary);
  std::unique_ptr<Firebird::IStatus, StatusDisposer> statusObject(master->getStatus());
  // Every call given &status throws FbException on an engine error, which the catch below converts
  // to Error.
  Firebird::ThrowStatusWrapper status(statusObject.get());
  Firebird::IXpbBuilder* dpb = nullptr;
  try {
    dpb = master->getUtilInterface()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB,
                                                    nullptr, 0);
    dpb->insertString(&status, isc_dpb_user_name, settings.user.c_str());
    dpb->insertString(&status, isc_dpb_password, settings.password.c_str());
    // An empty setting falls back to UTF8, and any other is upper-cased, so "utf8" becomes "UTF8".
    std::string charset = settings.charset.empty() ? "UTF8" : ToUpperAscii(settings.charset);
    dpb->insertString(&status, isc_dpb_lc_ctype, charset.c_str());
    work(master, &status, dpb);
    dpb->dispose();
  } catch (const Firebird::FbException& e) {
    if (dpb) dpb->dispose();
    throw Error(detail::StatusMessage(master, e.getStatus()));
  }
}

}  // namespace

void CreateDatabase(const ConnectionSettings& settings, const DatabaseOptions& options) {
  WithAttachmentParameters(settings, [&](Firebird::IMaster* master,
                                         Firebird::ThrowStatusWrapper* status,
                                         Firebird::IXpbBuilder* dpb) {
    // These items follow the shared credentials in the same DPB; the database's own character set
    // is UTF8 whatever connection charset the settings name.
    dpb->insertInt(status, isc_dpb_sql_dialect, 1);
    dpb->insertInt(status, isc_dpb_page_size, static_cast<int>(options.pageSize));
    dpb->insertString(status, isc_dpb_set_db_charset, "UTF8");
    dpb->insertInt(status, isc_dpb_force_write, options.forcedWrites ? 1 : 0);
    Firebird::IProvider* provider = master->getDispatcher();
    Firebird::IAttachment* attachment = nullptr;
    try {
      attachment = provider->createDatabase(status, settings.database.c_str(),
                                            dpb->getBufferLength(status), dpb->getBuffer(status));
      // The provider is released on both paths; an exception from createDatabase passes on to the
      // helper's catch.
      provider->release();
    } catch (...) {
      provider->release();
      throw;
    }
    try {
      // A successful detach releases the attachment itself, so the interface is released here only
      // when it fails.
      attachment->detach(status);
    } catch (...) {
      attachment->release();
      throw;
    }
  });
}

void DropDatabase(const ConnectionSettings& settings) {
  WithAttachmentParameters(settings, [&](Firebird::IMaster* master,
                                         Firebird::ThrowStatusWrapper* status,
                                         Firebird::IXpbBuilder* dpb) {
    Firebird::IProvider* provider = master->getDispatcher();
    Firebird::IAttachment* attachment = nullptr;
    try {
      attachment = provider->attachDatabase(status, settings.database.c_str(),
                                            dpb->getBufferLength(status), dpb->getBuffer(status));
      provider->release();
    } catch (...) {
      provider->release();
      throw;
    }
    try {
      // Dropping needs an attachment, so the database is first attached with the same credentials;
      // on failure the interface is released here.
      attachment->dropDatabase(status);
    } catch (...) {
      attachment->release();
      throw;
    }
  });
}

}  // namespace kivo::db
