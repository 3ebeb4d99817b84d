/*
 * Checks that icon_picture drops a result's fraction and holds it between 0 and the last picture:
 * 1.5 of 3 gives 1, 3276 of 2 gives 1, and negative results, NAN or a count of 0 give 0.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "picture_rule.h"

namespace zel::host {
namespace {

TEST(IconPicture, WholeResultsPickTheirPictureAndTheRestFollowTheHostRule) {
  struct Case {
    double result;
    uint32_t count, picture;
  } cases[] = {
      {0, 2, 0},      {1, 2, 1},        {2, 3, 2},       {1, 3, 1},
      {16384, 2, 1},  {3276, 2, 1},     {1e300, 3, 2},   {INFINITY, 2, 1},
      {0.5, 2, 0},    {0.999, 2, 0},    {1.5, 3, 1},     {2.5, 3, 2},
      {-0.5, 2, 0},   {-1, 3, 0},       {-INFINITY, 2, 0}, {NAN, 3, 0},
      {-0.0, 2, 0},   {5, 1, 0},        {1, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(icon_picture(c.result, c.count), c.picture) << c.result << " of " << c.count;
}

}  // namespace
}  // namespace zel::host
