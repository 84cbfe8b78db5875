/*
 * Runs a table of part lists through joinPath and compares the results with expected texts. The
 * cases are plain strings and no file is created, so they cover joining by text alone: separators,
 * dot segments, empty parts and names outside ASCII.
 */
#include "services/path_join.hpp"

#include <gtest/gtest.h>

namespace {

struct JoinCase {
  std::vector<std::string> parts;
  std::string expected;
};

class JoinPathTest : public testing::TestWithParam<JoinCase> {};

TEST_P(JoinPathTest, JoinsAndResolvesLexically) {
  EXPECT_EQ(snipwell::joinPath(GetParam().parts), GetParam().expected);
}

// In "/a/b/" with "../../c/" the two ".." take away b and then a, leaving "/c". From "rel" the
// first ".." cancels the name and the second has nothing left to cancel, so a relative result
// keeps it, while at the root it is dropped.
INSTANTIATE_TEST_SUITE_P(Table, JoinPathTest,
                         testing::Values(JoinCase{{"/photos", "a.jpg"}, "/photos/a.jpg"},
                                         JoinCase{{"/photos/", "a.jpg"}, "/photos/a.jpg"},  // no second separator
                                         JoinCase{{"/out", "Anna B.jpg"}, "/out/Anna B.jpg"},
                                         JoinCase{{"/a/./b", "c"}, "/a/b/c"}, JoinCase{{"/a/b", "..", "c"}, "/a/c"},
                                         JoinCase{{"/a/b/", "../../c/"}, "/c"},  // no trailing separator
                                         JoinCase{{"/", ".."}, "/"},             // nothing above the root
                                         JoinCase{{"/"}, "/"}, JoinCase{{"rel", "..", ".."}, ".."},
                                         JoinCase{{"/out", "", "x.jpg"}, "/out/x.jpg"},
                                         JoinCase{{"/out//deep", "x (2).jpg"}, "/out/deep/x (2).jpg"},
                                         JoinCase{{"/ünï", "çødé.jpg"}, "/ünï/çødé.jpg"}, JoinCase{{}, ""}));

}  // namespace
