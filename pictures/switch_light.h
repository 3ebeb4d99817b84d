// Drawing shared by the lit switch panels (anti-ice, toggle switches): the two pictures of a
// switch light and the switch position they are shown on, a rocker face with a light window
// inside a 2-pixel frame. Both panels show the same light pictures, byte for byte, over windows
// at the same place in the same rocker face.
#pragma once

#include "picgen.h"

namespace picgen {

// Light and frame colours. The window in the rocker face is the unlit light's grey, so an unlit
// light drawn over it leaves the face unchanged.
inline constexpr Rgb kSwitchLightGrey{64, 64, 64};
inline constexpr Rgb kSwitchLightGreen{0, 255, 0};
inline constexpr Rgb kSwitchPanelMarking{216, 208, 208};  // lettering and frames

// A switch light: 24 by 16 pixels. Unlit, every pixel is grey; lit, a 20 by 12 green field sits
// inside a grey border 2 pixels wide.
inline constexpr int kSwitchLightWidth = 24, kSwitchLightHeight = 16, kSwitchLightBorder = 2;
Canvas switch_light(bool lit);

// A switch position: a frame of 42 by 64 pixels, 2 pixels wide, around a dark rocker face of
// 31 by 55 pixels whose light window (kSwitchLightWidth by kSwitchLightHeight, grey) lies 3
// columns and 19 rows in from the face's top-left corner. The frame and the face are placed
// independently: the margin between them differs from switch to switch.
inline constexpr int kSwitchFrameWidth = 42, kSwitchFrameHeight = 64, kSwitchFrameLine = 2;
inline constexpr int kRockerFaceWidth = 31, kRockerFaceHeight = 55;
inline constexpr int kRockerWindowLeft = 3, kRockerWindowTop = 19;

struct SwitchPosition {
  int frame_x, frame_y;  // top-left corner of the frame
  int face_x, face_y;    // top-left corner of the rocker face
};

// Draws the rocker face alone, with its top-left corner at (x, y). No pixel of it is pure black.
void draw_rocker_face(Canvas& c, int x, int y);
// Draws the frame in kSwitchPanelMarking and the rocker face inside it; the margin between them
// is left as it was.
void draw_switch_position(Canvas& c, const SwitchPosition& p);

}  // namespace picgen
