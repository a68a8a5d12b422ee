#include "core/CoreAlert.h"

#include "core/CoreLog.h"

namespace {

CoreAlert::Presenter& CurrentPresenter() {
  static CoreAlert::Presenter presenter;
  return presenter;
}

}  // namespace

namespace CoreAlert {

void SetPresenter(Presenter presenter) { CurrentPresenter() = std::move(presenter); }

void Show(const QString& text) {
  const Presenter presenter = CurrentPresenter();
  if (presenter) {
    presenter(text);
  } else {
    CoreLog::Write(text);
  }
}

}  // namespace CoreAlert
