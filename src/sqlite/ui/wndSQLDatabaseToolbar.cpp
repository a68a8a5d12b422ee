// The database window's toolbar: its commands, their help and the one action at a time they run.
#include "sqlite/ui/wndSQLDatabase.h"

#include <memory>
#include <vector>

#include "controls/toolbar/AppToolbar.h"
#include "controls/toolbar/CrossToolbarBRV.h"
#include "controls/toolbar/NSToolbarBRV.h"
#include "controls/toolbar/NSToolbarItemBRV.h"
#include "prefs/ApplicationIdentity.h"
#include "prefs/CoreBasicUI.h"
#include "sqlite/ui/wndSQLDatabaseInternal.h"

namespace {

// Builds the toolbar from one table and runs its commands in two steps. A press goes to
// QueueSQLToolbarAction, which holds the identifier, source file and data generation in
// mSQLToolbarLatch and queues the work. PerformSQLToolbarAction later takes the press, checks that
// it still fits the window's state and dispatches it by identifier. The latch is shared by both
// steps, so a press made while it is held is dropped.
struct ToolbarEntry {
  const char* identifier;
  const char* caption;
  const char* symbol;
  const char* help;
};

// The identifiers are matched as text in PerformSQLToolbarAction, and SetupSQLToolbar picks
// entries by position, so renaming or reordering an entry means changing those places too.
constexpr ToolbarEntry kToolbar[] = {
    {"refresh", "Refresh", "arrow.clockwise", "Reload the current table or SELECT results."},
    {"query", "Query", "terminal", "Run one read-only SELECT statement in this database."},
    {"specification", "Specification", "doc.text",
     "View, copy or export the selected table\u2019s SQL definition, indexes and triggers."},
    {"export-results", "Export Results", "tablecells", "Export every matching table row or every SELECT result as CSV."},
    {"export-record", "Export Record", "doc.plaintext", "Export the complete record currently displayed as CSV."},
    {"export-database", "Export Database", "externaldrive",
     "Export all database tables as separate CSV files in a new folder."},
};

}  // namespace

void wndSQLDatabase::SetupSQLToolbar() {
  // Does nothing until the native window exists and nothing once the toolbar is built, so it may
  // be called again.
  if (mSQLToolbarReady || !HasNativeWindowBRV()) return;
  static AppToolbar toolbarServices;
  std::vector<CrossToolbarItemPtr> items;
  auto command = [&](const ToolbarEntry& entry) {
    items.push_back(toolbarServices.ToolbarCommand(QLatin1String(entry.identifier), QString::fromUtf8(entry.caption),
                                                   QLatin1String(entry.symbol), ToolbarButtonStyles::PushButton, false));
  };
  auto space = [&] {
    items.push_back(std::make_shared<CrossToolbarItemBRV>(QString(), QString(), QVariant(), nullptr,
                                                          ToolbarButtonStyles::FlexibleSpace, true, false));
  };
  command(kToolbar[0]);
  command(kToolbar[1]);
  space();
  command(kToolbar[2]);
  space();
  // Entries 3 to 5 are the three exports. The bound is fixed, so an entry added at the end gets no
  // button until it is raised.
  for (int i = 3; i < 6; ++i) command(kToolbar[i]);
  xSQLToolbar = new CrossToolbarBRV(this);
  connect(xSQLToolbar, &CrossToolbarBRV::Action, this, [this](CrossToolbarItemPtr item) {
    if (item) Guarded("Database toolbar: ", [&] { QueueSQLToolbarAction(item->Identifier); });
  });
  xSQLToolbar->CreateToolbar(nullptr, ApplicationIdentity::BundleIdentifier() + QStringLiteral(".sql.viewer.v1"), false, false,
                             1, 1, true, items);
  if (NSToolbarBRV* native = xSQLToolbar->xMacToolbar()) native->SetWindowToolbarStyle(1);
  toolbarServices.ConfigureToolbarAppearance(xSQLToolbar);
  // Help is set after CreateToolbar because it is looked up on the native items by identifier; an
  // identifier without a native item is skipped.
  for (const ToolbarEntry& entry : kToolbar) SetSQLToolbarHelp(QLatin1String(entry.identifier), QString::fromUtf8(entry.help));
  // These desktops draw no title-bar toolbar button, so there is nothing to remove.
  mSQLToolbarReady = true;
  ChainTabOrder();
  UpdateDataActions();
}

void wndSQLDatabase::SetSQLToolbarHelp(const QString& identifier, const QString& text) {
  if (NSToolbarItemBRV* item = xSQLToolbar ? xSQLToolbar->GetToolbarItemMac(identifier) : nullptr) item->setToolTip(text);
}

void wndSQLDatabase::QueueSQLToolbarAction(const QString& identifier) {
  if (mWork.IsClosingOrClosed() || QuitPending()) return;
  if (!mSQLToolbarLatch.IsFree()) return;
  bool known = false;
  // An unknown identifier is turned away before the latch is held, as it would otherwise take the
  // place of a real command.
  for (const ToolbarEntry& entry : kToolbar) known = known || Is(identifier, entry.identifier);
  if (!known) return;
  // Held before queuing, so the queued action finds its press. The file and generation are those
  // at the time of the press, not of the run.
  mSQLToolbarLatch.Hold(identifier, mWork.SourceFile(), mWork.DataGeneration());
  try {
    QueueWindowAction(1, QStringLiteral("PerformSQLToolbarAction"), QVariant());
  } catch (const std::exception& error) {
    // No queued action will come to take this press, so the latch is cleared here; left held, it
    // would block every later press.
    mSQLToolbarLatch.Clear();
    ShowDataMessage(QStringLiteral("The toolbar action could not start. Please try again."));
    CoreBasicUI::DebugLogBRV(QStringLiteral("Database toolbar: ") + MessageOf(error));
  }
  UpdateDataActions();
}

void wndSQLDatabase::PerformSQLToolbarAction() {
  // The press is taken before any check, so the early returns below drop it rather than leave it
  // for later.
  const ToolbarActionLatch::Press press = mSQLToolbarLatch.Take();
  const QString& identifier = press.Identifier;
  if (identifier.isEmpty() || RecordFormOpen() || mWork.IsClosingOrClosed() || QuitPending()) return;
  // The window may have changed between press and run: a press made at generation 4 is not meant
  // for the data of generation 5. The actions are updated before leaving, as the press has ended
  // without a command.
  if (!ToolbarActionLatch::StillCurrent(press, mWork.SourceFile(), mWork.DataGeneration()) || mWork.IsBusy()) {
    UpdateDataActions();
    return;
  }
  mSQLToolbarLatch.Dispatch([&] {
    UpdateDataActions();
    if (Is(identifier, "refresh")) {
      // With a stale or unready catalog there is no sound table list to query, so the catalog is
      // reloaded first; otherwise the current view is queried again.
      if (mWork.CatalogNeedsRefresh() || !mWork.DatabaseReady()) {
        mWork.RefreshDatabaseCatalog();
      } else {
        mWork.QueueDataQuery(false, CurrentView());
      }
    } else if (Is(identifier, "query")) {
      ShowSQLQuery();
    } else if (Is(identifier, "specification")) {
      ShowTableSpecification();
    } else if (Is(identifier, "export-results")) {
      ExportCSV();
    } else if (Is(identifier, "export-record")) {
      // Checked again here, because a record shown at the press is no proof that one is ready now.
      if (mWork.DataReady() && mWork.ShownRecord()) {
        const Dictionary record = CurrentRecordCSV();
        BeginCSVExport(&record);
      }
    } else if (Is(identifier, "export-database")) {
      BeginDatabaseCSVExport();
    }
  }, [this] {
    // A command may have closed the window by the time this runs, and a closed one has no actions
    // left to update.
    if (!mWork.IsClosed()) UpdateDataActions();
  });
}
