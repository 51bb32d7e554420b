/*
 * Works out the top-left corner of a message dialog, one axis at a time.
 */
#include "ui/application.h"

namespace vx {

Point PlaceMessageDialog(int x, int y, int width, int height,
                         const std::optional<WindowBounds>& active_window, int screen_width,
                         int screen_height) {
  int centred_left = active_window ? active_window->left + active_window->width / 2 - width / 2
                                   : screen_width / 2 - width / 2;
  int centred_top = active_window ? active_window->top + active_window->height / 2 - height / 2
                                  : screen_height / 2 - height / 2;
  // With width 300, x = 400 gives left 250; a negative y beside it still centres vertically.
  return {x >= 0 ? x - width / 2 : centred_left, y >= 0 ? y - height / 2 : centred_top};
}

}  // namespace vx
