#pragma once

#include <QHeaderView>

// The header of 歌曲列表框. Qt sizes header sections in bold, for a section drawn highlighted;
// ours never are (that is off), and the bold fonts, Latin and Chinese, cost two more font loads
// at start-up. Measured in the font the captions are drawn in, the height comes out the same.
class SongListHeader : public QHeaderView {
 public:
  explicit SongListHeader(QWidget* parent);

 protected:
  QSize sectionSizeFromContents(int logical_index) const override;
};
