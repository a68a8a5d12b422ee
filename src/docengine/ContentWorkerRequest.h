#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class StructuredSourceTask;

// What a viewer hands its content worker. Only the keys an operation reads matter to it.
struct ContentWorkerRequest {
  QString operation;  // LOAD, CHILDREN, DETAILS, SEARCH, DISPLAY …
  QString kind;       // "JSON" (any case) or anything else for XML
  qint64 generation = 0;
  qint64 treeGeneration = 0;
  qint64 detailsGeneration = 0;
  bool showErrors = false;
  std::shared_ptr<StructuredSourceTask> task;

  QByteArray bytes;                        // the document's current source
  std::optional<QByteArray> initialBytes;  // a new document's source; present means no file is read
  QString source;                          // absolute path of the file to read; empty means none

  QString path;                    // row path of the node
  // JSON: the row's steps (SourceNodeRow::parts); when given they locate the node instead of
  // the path, so the second of two members of one name is that member, not the first.
  QVariantList parts;
  std::optional<QString> purpose;  // DETAILS: "DISPLAY" when absent
  std::optional<bool> includeNodeInfo;
  std::optional<bool> previewXML;
  QString query;  // SEARCH
  // CHILDREN: answer with views into the tree (ContentWorkerResult::childRows, or xmlChildRows
  // for XML read into its compact tree) instead of a list of rows.
  bool rowViews = false;

  int mode = 0;      // DISPLAY: content mode
  QString encoding;  // DISPLAY: declared encoding of the source

  // Viewer-side bookkeeping the engine never reads.
  QVariant parent;
  qint64 parentRow = -1;
  qint64 pasteboardChange = 0;
};

