// Column set-up, saved column layouts and default minimum widths.
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <exception>

#include "controls/table/DesktopTableBRV.h"
#include "controls/table/DesktopTableBRVKeyed.h"
#include "controls/table/TableCellMetadata.h"
#include "controls/table/TableColumnWidths.h"
#include "core/RuntimeException.h"
#include "prefs/CoreBasicUI.h"
#include "prefs/CorePreferences.h"

using namespace TableCellMetadata;

namespace {

QString ErrorText(const std::exception& e) { return RuntimeException::MessageOf(e); }

// An empty string has no digits to check, so it is refused by itself. Signs, spaces, decimal
// points and non-Latin digits fail too.
bool AllDigits(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar ch : text)
    if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return false;
  return true;
}

// A stored layout that matches the given identifiers, or nothing.
bool ValidStoredLayout(const Dictionary& stored, const QStringList& identifiers, QStringList& order,
                       QStringList& widths) {
  // Copies one string entry out of the stored Dictionary. An absent key or a value of another type
  // fails, and that rejects the whole layout.
  auto text = [&](const char* key, QString& out) {
    const QVariant v = stored.Value(QString::fromLatin1(key));
    if (!IsString(v)) return false;
    out = v.toString();
    return true;
  };
  QString version, orderText, widthsText;
  if (!text("version", version) || !text("order", orderText) || !text("widths", widthsText)) return false;
  if (version != QLatin1String("1")) return false;
  // The output lists are filled before they are checked, so after a false result they may hold
  // rejected parts. The caller passes scratch lists and copies them only on true.
  order = orderText.split(QLatin1Char('\t'));
  widths = widthsText.split(QLatin1Char(','));
  if (order.size() != identifiers.size() || widths.size() != identifiers.size()) return false;
  // Equal counts, known identifiers and no repeats together make the order a permutation of the
  // given identifiers. With "name" and "size" given, "Size, name" passes, while "name, NAME" fails
  // on the second part.
  QSet<QString> seen;
  for (const QString& part : order) {
    const QString folded = part.toCaseFolded();
    bool known = false;
    for (const QString& id : identifiers)
      if (id.compare(part, Qt::CaseInsensitive) == 0) known = true;
    if (!known || seen.contains(folded)) return false;
    seen.insert(folded);
  }
  for (const QString& part : widths) {
    // The five-character limit comes before toInt, so the number is at most 99999 and cannot
    // overflow; the range check then refuses 0 and anything above 65535.
    if (!AllDigits(part) || part.size() > 5) return false;
    const int value = part.toInt();
    if (value < 1 || value > 65535) return false;
  }
  return true;
}

int IndexIgnoringCase(const QStringList& list, const QString& value) {
  for (int i = 0; i < list.size(); ++i)
    if (list.at(i).compare(value, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

}  // namespace

// ---- Minimum widths -------------------------------------------------------------------------------

QString DesktopTableBRV::ColumnMinimumKeyBRV(int column) const {
  const QString id = ColumnIdentifierAt(column);
  // The prefixes keep the two kinds of key apart: a column whose identifier is "3" is kept under
  // "ID:3", an unnamed column at position 3 under "Index:3". An "Index:" key belongs to the
  // position, so it does not follow a column that moves.
  return id.isEmpty() ? QStringLiteral("Index:") + QString::number(column) : QStringLiteral("ID:") + id;
}

// Sets a default minimum only where the column has none, or still has the one recorded here
// earlier. The record is how a later call tells its own value from one set elsewhere.
void DesktopTableBRV::ApplyDefaultColumnMinimumBRV(int column, int minimum) {
  if (column < 0 || column >= ColumnCount()) return;
  const QString key = ColumnMinimumKeyBRV(column);
  const QString current = ColumnMinWidthExpression(column);
  if (!mKeyed->DefaultColumnMinimums) mKeyed->DefaultColumnMinimums = Dictionary();
  const QString recorded = mKeyed->DefaultColumnMinimums->Value(key).toString();
  // An empty or "0" expression counts as unset. Anything else must equal the recorded text,
  // otherwise the record is dropped and the minimum stays as it is.
  if (!current.isEmpty() && current != QLatin1String("0") && current != recorded) {
    // Somebody else's minimum: leave it.
    mKeyed->DefaultColumnMinimums->Remove(key);
    return;
  }
  int result = minimum;
  // The default never exceeds the column's maximum, and a maximum of 0 sets no cap. A default of
  // 40 with a maximum of 30 gives 30.
  const int maximum = ColumnMaxWidthActual(column);
  if (maximum > 0) result = std::min(result, maximum);
  const QString widthExpression = ColumnWidthExpression(column);
  // A column the user cannot resize and whose width is a plain number must not be widened by its
  // minimum: a width of "24.5" lowers a default of 40 to 24. Percentage and star widths have no
  // fixed number to compare with.
  if (!ColumnUserResizable(column) && !widthExpression.contains(QLatin1Char('%')) &&
      !widthExpression.contains(QLatin1Char('*'))) {
    bool ok = false;
    const double fixed = widthExpression.trimmed().toDouble(&ok);
    if (ok && fixed > 0) result = std::min(result, static_cast<int>(std::floor(fixed)));
  }
  result = std::max(0, result);
  if (ColumnMinWidthActual(column) != result)
    SetColumnMinWidthActual(column, result);
  // The expression is read back after the minimum is set, because the test above compares
  // expression text and not numbers.
  mKeyed->DefaultColumnMinimums->SetValue(key, ColumnMinWidthExpression(column));
}

// Only the first visible column gets the leading minimum. Which one that is changes with hiding
// and reordering, so this is called again after a move and on a mouse press.
void DesktopTableBRV::EnsureLeadingColumnMinimumBRV() {
  for (int c = 0; c < ColumnCount(); ++c) {
    if (ColumnVisibleAt(c)) {
      ApplyDefaultColumnMinimumBRV(c, DefaultFirstColumnMinimumWidthBRV);
      return;
    }
  }
}

// ---- Set-up and saved layouts -----------------------------------------------------------------------

void DesktopTableBRV::ConfigureColumns(const QString& layoutKey, const QStringList& identifiers,
                                       const QStringList& headers, const QStringList& widths,
                                       const std::optional<Dictionary>& minimums) {
  // Type-to-select starts over even when the arguments are refused below.
  mTypeSelectColumn = -1;
  mTypeSelectPrefix.clear();
  mLastTypeSelectTime = 0;

  // The three lists run in parallel, one entry per column. Lists that do not match return here
  // with the present columns unchanged.
  if (identifiers.isEmpty() || headers.size() != identifiers.size() || widths.size() != identifiers.size()) return;
  {
    QSet<QString> seen;
    for (const QString& id : identifiers) {
      // Identifiers must be unique without regard to letter case, since stored layouts are matched
      // that way. A tab is refused because it separates the identifiers in the stored order.
      const QString folded = id.toCaseFolded();
      if (id.isEmpty() || id.contains(QLatin1Char('\t')) || seen.contains(folded)) return;
      seen.insert(folded);
    }
  }

  // Minimums that somebody else set survive; the ones this class applied do not.
  Dictionary preserved;
  // This must run before the column count and tags change, as it reads the old columns. An unnamed
  // old column is given the new identifier at its position, while its applied minimum is still
  // looked up under its old key.
  for (int j = 0; j < ColumnCount(); ++j) {
    QString id = ColumnIdentifierAt(j);
    if (id.isEmpty() && j < identifiers.size()) id = identifiers.at(j);
    const QString expression = ColumnMinWidthExpression(j);
    const QString applied =
        mKeyed->DefaultColumnMinimums ? mKeyed->DefaultColumnMinimums->Value(ColumnMinimumKeyBRV(j)).toString() : QString();
    if (!id.isEmpty() && !expression.isEmpty() && expression != QLatin1String("0") && expression != applied)
      preserved.SetValue(id.toCaseFolded(), expression);
  }

  // These start as the caller's order and widths and are replaced together by a stored layout, so
  // position j means the same column in both.
  QStringList workingIds = identifiers;
  QStringList workingWidths = widths;
  mColumnPreferenceKey = kLayoutPrefix + layoutKey;
  mPreferredColumnWidths.clear();
  mColumnLayoutRestored = false;
  mInitialAutoFitCompleted = false;
  mUserAdjustedColumns = false;
  mKeyed->SortValueColumns.reset();

  // A failure while reading preferences is only logged. The catch block puts back the caller's
  // order and widths, so the table is still set up.
  try {
    const std::optional<Dictionary> stored = CorePreferences::GetPrefsDictionaryValue(mColumnPreferenceKey);
    QStringList order, storedWidths;
    if (stored && ValidStoredLayout(*stored, identifiers, order, storedWidths)) {
      mColumnLayoutRestored = true;
      workingIds = order;
      workingWidths = storedWidths;
    }
  } catch (const std::exception& e) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("DesktopTableBRV layout: ") + ErrorText(e));
    workingIds = identifiers;
    workingWidths = widths;
    mColumnLayoutRestored = false;
  }

  {
    // While this is set, SaveColumnLayout and Event_ColumnResized return at once, so the set-up
    // cannot overwrite the stored layout with half-built columns. The earlier value comes back
    // when the block is left, also by an exception.
    const QScopedValueRollback<bool> restoring(mRestoringColumnLayout, true);
    SetColumnCount(static_cast<int>(identifiers.size()));
    mKeyed->DefaultColumnMinimums = Dictionary();
    for (int j = 0; j < workingIds.size(); ++j) {
      const QString& id = workingIds.at(j);
      SetColumnTagAt(j, id);
      // Headers are in the caller's order, while j follows the restored one, so the header is
      // found by identifier and not by position.
      const int k = IndexIgnoringCase(identifiers, id);
      SetColumnHeaderAt(j, k >= 0 ? headers.at(k) : QString());
      SetColumnUserResizable(j, true);
      // Keys of the minimums Dictionary are matched without regard to letter case.
      int given = -1;
      if (minimums) {
        // The loop runs to the end, so of several keys that differ only in case the last one
        // counts. A given minimum is at least 1, which leaves -1 free to mean that none was given.
        for (qsizetype i = 0; i < minimums->Count(); ++i)
          if (minimums->Key(i).compare(id, Qt::CaseInsensitive) == 0)
            given = std::max(1, minimums->ValueAt(i).toInt());
      }
      if (given >= 0) {
        SetColumnMinWidthActual(j, given);
      } else if (preserved.HasKey(id.toCaseFolded())) {
        SetColumnMinWidthExpression(j, preserved.Value(id.toCaseFolded()).toString());
      } else {
        // The minimum is zeroed first so that one left from an earlier set-up is not taken for
        // somebody else's; the records were emptied above and could not identify it.
        SetColumnMinWidthActual(j, 0);
        ApplyDefaultColumnMinimumBRV(j, j == 0 ? DefaultFirstColumnMinimumWidthBRV : 40);
      }
      if (mColumnLayoutRestored) {
        // A stored width below the present minimum is raised to it: 45 with a minimum of 60
        // becomes 60, in the preferred widths as well as in the expression.
        const int width = std::max(ColumnMinWidthActual(j), workingWidths.at(j).toInt());
        mPreferredColumnWidths.push_back(width);
        workingWidths[j] = QString::number(width);
      }
    }
    // Position 0 may be hidden, so the first visible column is seen to separately. A minimum given
    // by the caller or preserved has no record and is left alone.
    EnsureLeadingColumnMinimumBRV();
    SetColumnWidths(workingWidths.join(QLatin1Char(',')));
    SetAllowColumnReordering(true);
    AllowResizableColumns = true;
    SetHasHorizontalScrollbar(true);
    SetHasBorder(true);
    HasTranslucentBackground = false;
    HasTranslucentHeader = false;
    Transparent = false;
    SetDefaultRowHeight(24);
    // This takes the first identifier as the caller gave it, not the first of a restored order,
    // and only when no icon column was chosen before.
    if (mIconColumnIdentifier.isEmpty()) mIconColumnIdentifier = identifiers.first();
  }
  // A single column without a stored layout takes the star width instead of the one passed in.
  if (ColumnCount() == 1 && !mColumnLayoutRestored) SetColumnWidths(QStringLiteral("*"));
}

void DesktopTableBRV::SaveColumnLayout() {
  // Nothing is written while the table itself changes the columns, or before ConfigureColumns has
  // set a preference key.
  if (mRestoringColumnLayout || mSizingColumns || mColumnPreferenceKey.isEmpty() || ColumnCount() == 0) return;
  QStringList ids;
  QStringList widths;
  QSet<QString> seen;
  const bool preferredInStep = static_cast<int>(mPreferredColumnWidths.size()) == ColumnCount();
  for (int i = 0; i < ColumnCount(); ++i) {
    const QString id = ColumnIdentifierAt(i);
    // A column without an identifier, or with a repeated one, stops the whole save, and the layout
    // stored earlier remains.
    if (id.isEmpty() || seen.contains(id.toCaseFolded())) return;
    seen.insert(id.toCaseFolded());
    int width = ColumnWidthActual(i);
    if (!ColumnVisibleAt(i)) {
      // A hidden column is saved from its expression. With "*", a percentage or no expression it
      // takes its minimum, but at least 40; "120.7" is saved as 120.
      const QString expression = ColumnWidthExpression(i).trimmed();
      if (expression == QLatin1String("*") || expression.endsWith(QLatin1Char('%')) || expression.isEmpty())
        width = std::max(40, ColumnMinWidthActual(i));
      else
        width = static_cast<int>(expression.toDouble());
    }
    if (mUserAdjustedColumns && preferredInStep && mPreferredColumnWidths[static_cast<size_t>(i)] > 0)
      width = mPreferredColumnWidths[static_cast<size_t>(i)];
    // The last two limits match what ValidStoredLayout accepts, 1 to 65535, so a saved width can
    // be read back.
    width = std::max(width, ColumnMinWidthActual(i));
    width = std::min(width, 65535);
    width = std::max(width, 1);
    ids.append(id);
    widths.append(QString::number(width));
  }
  Dictionary layout;
  layout.SetValue(QStringLiteral("version"), QStringLiteral("1"));
  layout.SetValue(QStringLiteral("order"), ids.join(QLatin1Char('\t')));
  layout.SetValue(QStringLiteral("widths"), widths.join(QLatin1Char(',')));
  try {
    CorePreferences::SetPrefsDictionaryValue(mColumnPreferenceKey, layout);
  } catch (const std::exception& e) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("DesktopTableBRV layout could not be saved: ") + ErrorText(e));
  }
}

void DesktopTableBRV::Event_ColumnReordered(int from, int to) {
  // The type-to-select column follows its data. After a move from 1 to 3, column 1 becomes 3,
  // while 2 and 3 become 1 and 2; a move the other way shifts the columns between up by one.
  if (mTypeSelectColumn == from)
    mTypeSelectColumn = to;
  else if (mTypeSelectColumn > from && mTypeSelectColumn <= to)
    --mTypeSelectColumn;
  else if (mTypeSelectColumn >= to && mTypeSelectColumn < from)
    ++mTypeSelectColumn;
  mTypeSelectPrefix.clear();
  if (!mRestoringColumnLayout && !mSizingColumns) {
    if (static_cast<int>(mPreferredColumnWidths.size()) == ColumnCount() && from >= 0 && to >= 0 &&
        from < ColumnCount() && to < ColumnCount()) {
      // Erasing first makes the target the final position: moving 0 to 2 turns 200, 80, 60 into
      // 80, 60, 200. This precedes SaveColumnLayout, which reads these widths by position.
      const int moved = mPreferredColumnWidths[static_cast<size_t>(from)];
      mPreferredColumnWidths.erase(mPreferredColumnWidths.begin() + from);
      mPreferredColumnWidths.insert(mPreferredColumnWidths.begin() + to, moved);
    }
    mUserAdjustedColumns = true;
  }
  EnsureLeadingColumnMinimumBRV();
  SaveColumnLayout();
  Refresh();
}

void DesktopTableBRV::Event_ColumnResized(int column, int width) {
  if (mRestoringColumnLayout || mSizingColumns) return;
  // A list of another length no longer matches the columns, so it is rebuilt from the actual
  // widths before the one changed entry is set.
  if (static_cast<int>(mPreferredColumnWidths.size()) != ColumnCount()) {
    mPreferredColumnWidths.clear();
    for (int c = 0; c < ColumnCount(); ++c) mPreferredColumnWidths.push_back(ColumnWidthActual(c));
  }
  if (column >= 0 && column < static_cast<int>(mPreferredColumnWidths.size()) && width > 0)
    mPreferredColumnWidths[static_cast<size_t>(column)] = width;
  mUserAdjustedColumns = true;
  SaveColumnLayout();
}

// ---- The header's columns: widths from their expressions, resized and moved by the user ----

void DesktopTableBRV::LayOutColumns() {
  if (mColumns.empty()) return;
  const int available = AvailableColumnWidth();
  std::vector<TableColumnWidths::Column> specs;
  specs.reserve(mColumns.size());
  for (int c = 0; c < ColumnCount(); ++c) {
    const auto& a = mColumns[static_cast<size_t>(c)];
    specs.push_back({a.WidthExpression, TableColumnWidths::ResolveLimit(a.MinWidthExpression, available),
                     TableColumnWidths::ResolveLimit(a.MaxWidthExpression, available), a.Visible});
  }
  const std::vector<int> widths = TableColumnWidths::Resolve(specs, available);
  // The flag makes OnSectionResized ignore the header's signals for the resizing below. Its former
  // value is restored, so a caller that had already set it stays covered.
  const bool was = mLayingOutHeader;
  mLayingOutHeader = true;
  for (int c = 0; c < ColumnCount(); ++c) {
    auto& a = mColumns[static_cast<size_t>(c)];
    if (!a.Visible) {
      // A hidden column keeps what its expression asks for, so that it comes back as it was.
      TableColumnWidths::Column shown = specs[static_cast<size_t>(c)];
      shown.visible = true;
      a.WidthActual = TableColumnWidths::Resolve({shown}, available).front();
      continue;
    }
    a.WidthActual = widths[static_cast<size_t>(c)];
    if (horizontalHeader()->sectionSize(c) != a.WidthActual) horizontalHeader()->resizeSection(c, a.WidthActual);
  }
  mLayingOutHeader = was;
}

void DesktopTableBRV::OnSectionResized(int logical, int, int newSize) {
  if (mLayingOutHeader || logical < 0 || logical >= ColumnCount()) return;
  auto& a = mColumns[static_cast<size_t>(logical)];
  int width = newSize;
  const int available = AvailableColumnWidth();
  const int minimum = TableColumnWidths::ResolveLimit(a.MinWidthExpression, available);
  const int maximum = TableColumnWidths::ResolveLimit(a.MaxWidthExpression, available);
  // The minimum is applied after the maximum and so wins if they conflict. With limits of 40 and
  // 200, a drag to 300 ends at 200 and one to 10 at 40.
  if (maximum > 0) width = std::min(width, maximum);
  width = std::max({1, width, minimum});
  if (!a.UserResizable || !AllowResizableColumns) width = a.WidthActual;
  // The expression becomes a plain number, so a star or percentage column keeps a fixed width once
  // the user has dragged it.
  a.WidthExpression = QString::number(width);
  a.WidthActual = width;
  if (width != newSize) {
    mLayingOutHeader = true;
    horizontalHeader()->resizeSection(logical, width);
    mLayingOutHeader = false;
  }
  Event_ColumnResized(logical, width);
}

void DesktopTableBRV::OnSectionMoved(int, int oldVisual, int newVisual) {
  if (mLayingOutHeader) return;
  // Columns are kept in displayed order: put the header back and move the data instead.
  mLayingOutHeader = true;
  // Moving the section back raises the same signal again, which the flag stops at the top of this
  // method. Afterwards logical and visual positions agree, as the indexing by position elsewhere
  // needs.
  horizontalHeader()->moveSection(newVisual, oldVisual);
  mLayingOutHeader = false;
  const int from = oldVisual;
  const int to = newVisual;
  if (from == to || from < 0 || to < 0 || from >= ColumnCount() || to >= ColumnCount()) return;
  mModel->MoveColumn(from, to);
  // The rotation moves one entry and keeps the others in order. From 1 to 3, A B C D becomes A C D
  // B; from 3 to 1 it becomes A D B C. The model was moved the same way, so both stay in step.
  if (from < to)
    std::rotate(mColumns.begin() + from, mColumns.begin() + from + 1, mColumns.begin() + to + 1);
  else
    std::rotate(mColumns.begin() + to, mColumns.begin() + from, mColumns.begin() + from + 1);
  mLayingOutHeader = true;
  // Hiding belongs to the header's sections, which did not move, so it is set again from the moved
  // column data.
  for (int c = 0; c < ColumnCount(); ++c) setColumnHidden(c, !mColumns[static_cast<size_t>(c)].Visible);
  mLayingOutHeader = false;
  LayOutColumns();
  Event_ColumnReordered(from, to);
}
