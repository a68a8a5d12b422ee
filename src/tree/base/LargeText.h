#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <initializer_list>

// New texts the size of a whole document, made from pieces of others (an edit's splice). Filling
// a fresh 100 MB array is mostly the page faults of its memory, so from a few megabytes on the
// array is filled by a few threads at once, each asking for its share of pages in one call.
namespace LargeText {

// The pieces one after the other, in a new array.
QByteArray Join(std::initializer_list<QByteArrayView> pieces);

}  // namespace LargeText
