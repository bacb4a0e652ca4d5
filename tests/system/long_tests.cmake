# Time limits of the system tests that replay a whole level (read by ctest after the discovered tests).
set_tests_properties(Playthrough.TheFirstLevelPlayedByHandReplaysToItsEndWithTheSameScoreAndPictures
                     PROPERTIES TIMEOUT 1800)
set_tests_properties(Demo/LevelPlaythrough.ContinuedAtTheLevelItReplaysToTheBossAndTheEnd/Level2
                     Demo/LevelPlaythrough.ContinuedAtTheLevelItReplaysToTheBossAndTheEnd/Level3
                     PROPERTIES TIMEOUT 1800)
