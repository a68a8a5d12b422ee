#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// A file's icon from the desktop's icon themes (the freedesktop layout: <root>/<theme>/<folder>/
// <name>.png|svg|xpm, folders listed in the theme's index.theme), readable on worker threads,
// where Qt's own icon classes must not be used. The theme is named once on the main thread;
// then the named theme, "hicolor" and the pixmaps folders are searched in that order.
namespace IconThemeLookup {

// One file of an icon: one size folder of the theme.
struct Representation {
  QString File;
  int NominalSize = 0;  // the folder's Size × Scale; 0 for a pixmaps file
  bool Scalable = false;
};

// A file's icon: its representations in the theme's folder order.
struct ThemeIcon {
  QString Name;
  std::vector<Representation> Representations;
};
using ThemeIconPtr = std::shared_ptr<const ThemeIcon>;

// The bytes of one representation, taken from disk.
struct ImageData {
  QByteArray Bytes;
  int NominalSize = 0;
  bool Scalable = false;
};
using IconData = std::vector<ImageData>;

// What one representation says of itself; Valid false when its header cannot be read.
struct ImageProperties {
  bool Valid = false;
  int PixelWidth = 0;
  int PixelHeight = 0;
};

// Main thread: takes the desktop's theme name (needs the GUI application; none otherwise).
void CaptureTheme();
void SetThemeName(const QString& name);
QString ThemeName();

// Tests point the search at their own folders; empty lists bring the system's folders back.
void SetSearchRoots(const QStringList& iconRoots, const QStringList& pixmapRoots);

// The icon the desktop shows for the item (by its type; a folder by the folder icon); none when
// no theme has one. No file is opened: a missing item gets the icon its name implies.
ThemeIconPtr IconForFile(const QString& path);
ThemeIconPtr IconNamed(const QString& name);

// Reads every representation's bytes; unreadable files are left out.
IconData ReadIconData(const ThemeIcon& icon);

ImageProperties PropertiesOf(const ImageData& image);
// The image bounded by maxPixelSize on its larger side: a bitmap is never enlarged, a scalable
// image is drawn at the bound. Null when it cannot be decoded.
QImage Thumbnail(const ImageData& image, int maxPixelSize);
QByteArray PNGData(const QImage& image);

}  // namespace IconThemeLookup
