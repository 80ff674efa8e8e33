#include "host/window/song_list_header.h"

#include <QStyleOptionHeader>

SongListHeader::SongListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  // What QTreeView gives its own header.
  setSectionsMovable(true);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // A third click on a column goes back to the list's own order; and it starts there.
  setSortIndicatorClearable(true);
  setSortIndicator(-1, Qt::AscendingOrder);
}

QSize SongListHeader::sectionSizeFromContents(int logical_index) const {
  if (model() == nullptr) return {};
  QStyleOptionHeader option;
  initStyleOption(&option);
  option.section = logical_index;
  option.text = model()->headerData(logical_index, orientation()).toString();
  return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
}
