# Time limits of the system tests that replay a whole level (read by ctest after the discovered tests).
set_tests_properties(Playthrough.TheFirstLevelPlayedByHandReplaysToItsEndWithTheSameScoreAndPictures
                     PROPERTIES TIMEOUT 1800)
