// The find bar: case-insensitive and incremental over the kept text, which the document searches.
#include <QApplication>
#include <QLineEdit>

#include <algorithm>

#include "core/GlobalHelpers.h"
#include "text/editor/ui/TextEditorFindBar.h"
#include "text/editor/ui/TextEditorView.h"
#include "text/editor/ui/wndTextEditor.h"

bool wndTextEditor::FindBarVisible() const { return !mFindBar->isHidden(); }

void wndTextEditor::ShowFindBar() {
  if (!FindBarVisible()) {
    mFindBar->setVisible(true);
    LayoutControls();
  }
  mFindField->setFocus();
  mFindField->selectAll();
}

void wndTextEditor::ToggleFindBar() {
  const bool wasVisible = FindBarVisible();
  // The text takes the focus before the bar hides: hiding the focused field first hands the
  // focus on to the next control in the chain (a toolbar button), which a reader announces.
  if (wasVisible) txtEditor->setFocus();
  mFindBar->setVisible(!wasVisible);
  LayoutControls();
  if (!wasVisible) {
    mFindField->setFocus();
    mFindField->selectAll();
  }
}

void wndTextEditor::FindNext() { Find(false, false); }

void wndTextEditor::FindPrevious() { Find(true, false); }

void wndTextEditor::Find(bool backwards, bool fromSearchField) {
  const auto [start, length] = KeptSelection();
  const QString& text = mDocument.Text();
  if (fromSearchField) {
    mSearchString = mFindField->text();
  } else if (!FindBarVisible() && length > 0) {
    // The selection becomes the search string, as the find bar's "use selection" does.
    mSearchString = text.mid(start, length);
    mFindField->setText(mSearchString);
  } else if (FindBarVisible()) {
    mSearchString = mFindField->text();
  }
  // The count beside the field follows what it holds.
  QueueUpdate();
  if (mSearchString.isEmpty()) return;
  // Typing in the field searches again from the match it extends.
  const qint64 found = backwards ? mDocument.FindBefore(mSearchString, start)
                                 : mDocument.FindFrom(mSearchString, fromSearchField ? start : start + std::max<qint64>(1, length));
  if (found < 0) {
    QApplication::beep();
    return;
  }
  SelectRange(found, mSearchString.size(), true);
}

void wndTextEditor::UpdateFindCount() {
  if (!FindBarVisible()) return;
  const QString search = mFindField->text();
  if (search == mCountedSearch && mTextSerial == mCountedSerial) return;
  mCountedSearch = search;
  mCountedSerial = mTextSerial;
  if (search.isEmpty()) {
    mFindBar->SetMatchCount(QString());
    return;
  }
  const qint64 count = mDocument.CountMatches(search);
  mFindBar->SetMatchCount(QString::number(count) +
                          GlobalMethods::PluralizeBRV(double(count), QStringLiteral(" match"), QStringLiteral(" matches")));
}
