// The page tabs' rules without any widget: at most eight pages, tab widths, the selected page and
// the order of the owner notifications when the page changes (leave = 3, enter = 4). The "fxprop"
// widget draws the tab row and creates, hides and shows the page widgets as this model says.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "brivon/base/bytes.h"

namespace brivon::controls {

inline constexpr u32 kPsmAddPage = 1025;
inline constexpr u32 kPsmSelectPage = 1027;
inline constexpr u32 kPsmGetPage = 1028;
inline constexpr u32 kPsmSetTabWidth = 1029;
inline constexpr u32 kPsmGetTabWidth = 1030;
inline constexpr u32 kPsmSetFont = 1032;

inline constexpr int kPropPageLeave = 3;  // the owner reads the page's fields back
inline constexpr int kPropPageEnter = 4;  // the owner fills the page (created on its first showing)

inline constexpr u32 kPropUniformTabs = 0x4;  // style: every tab as wide as the widest
inline constexpr int kPropMaxPages = 8;
inline constexpr int kPropCaptionPadding = 16;

// The tab row is 5/4 of the system caption height.
constexpr int prop_tab_row_height(int caption_height) { return caption_height * 5 / 4; }

class PropModel {
 public:
  // What the widget must do while a selection runs, in order.
  struct Hooks {
    std::function<void(int code)> notify;       // command notification from the control's id
    std::function<void(int page)> hide_page;
    std::function<void(int page)> create_page;  // first showing only
    std::function<void(int page)> show_page;
  };

  explicit PropModel(u32 style = 0) : style_(style) {}
  void set_hooks(Hooks h) { hooks_ = std::move(h); }

  // Adds a tab; caption_width is the caption's width in pixels. -1 once eight pages exist.
  int add_page(std::string caption, int caption_width);
  // Ignored for an index outside the pages or equal to the selected one. Returns true when the
  // page changed.
  bool select(int index);

  int selected() const { return selected_; }
  int page_count() const { return int(pages_.size()); }
  const std::string& caption(int page) const { return pages_[size_t(page)].caption; }
  bool created(int page) const { return pages_[size_t(page)].created; }
  void set_caption_width(int page, int width) { pages_[size_t(page)].caption_width = width; }

  int fixed_tab_width() const { return fixed_width_; }
  void set_fixed_tab_width(int width) { fixed_width_ = width < 0 ? 0 : width; }

  // Tab positions, laid out from x = 0 left to right.
  int tab_x(int page) const;
  int tab_width(int page) const;
  // The tab under x within the tab row, or -1.
  int tab_at(int x) const;

  // 1027 to 1030; 1025 and 1032 carry resources the widget owns. Unknown messages answer 0.
  i32 send(u32 message, u32 wparam);

 private:
  struct Page {
    std::string caption;
    int caption_width = 0;
    bool created = false;
  };

  u32 style_;
  std::vector<Page> pages_;
  int selected_ = -1;
  int fixed_width_ = 0;
  Hooks hooks_;
};

}  // namespace brivon::controls
