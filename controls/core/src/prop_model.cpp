/*
 * Keeps the tabs in one vector whose index is the page number in every call and hook. select()
 * drives the owner's hooks in a fixed order, while tab positions are summed from tab_width() on
 * each request, so a new caption or fixed width needs no layout to be rebuilt.
 */
#include "brivon/controls/prop_model.h"

#include <algorithm>

namespace brivon::controls {

int PropModel::add_page(std::string caption, int caption_width) {
  if (page_count() >= kPropMaxPages) return -1;
  pages_.push_back({std::move(caption), caption_width, false});
  return page_count() - 1;
}

bool PropModel::select(int index) {
  if (index < 0 || index >= page_count() || index == selected_) return false;
  if (selected_ >= 0) {
    if (hooks_.notify) hooks_.notify(kPropPageLeave);
    if (hooks_.hide_page) hooks_.hide_page(selected_);
  }
  // Moved between the two notifications: during the leave code selected() still names the old
  // page, during the enter code the new one.
  selected_ = index;
  Page& page = pages_[size_t(index)];
  if (!page.created) {
    page.created = true;
    if (hooks_.create_page) hooks_.create_page(index);
  }
  if (hooks_.show_page) hooks_.show_page(index);
  if (hooks_.notify) hooks_.notify(kPropPageEnter);
  return true;
}

int PropModel::tab_width(int page) const {
  // A fixed width overrides the uniform style. Without one, captions of 30 and 50 give 46 and 66,
  // or 66 each when uniform.
  if (fixed_width_ > 0) return fixed_width_;
  if (style_ & kPropUniformTabs) {
    int widest = 0;
    for (const Page& p : pages_) widest = std::max(widest, p.caption_width);
    return widest + kPropCaptionPadding;
  }
  return pages_[size_t(page)].caption_width + kPropCaptionPadding;
}

int PropModel::tab_x(int page) const {
  int x = 0;
  for (int i = 0; i < page; ++i) x += tab_width(i);
  return x;
}

int PropModel::tab_at(int x) const {
  if (x < 0) return -1;
  int left = 0;
  for (int i = 0; i < page_count(); ++i) {
    const int w = tab_width(i);
    // The right edge belongs to the next tab: with widths 40 and 60, x = 40 gives tab 1 and x =
    // 100 gives -1.
    if (x < left + w) return i;
    left += w;
  }
  return -1;
}

i32 PropModel::send(u32 message, u32 wparam) {
  switch (message) {
    case kPsmSelectPage: select(int(wparam)); return 0;
    case kPsmGetPage: return selected_;
    case kPsmSetTabWidth: set_fixed_tab_width(int(wparam)); return 0;
    case kPsmGetTabWidth: return fixed_width_;
    default: return 0;
  }
}

}  // namespace brivon::controls
