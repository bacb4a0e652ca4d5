# Copies the loose files of the game directory when they are missing.
file(MAKE_DIRECTORY ${GAME}/Data)
foreach(name config.cfg Actions.cfg)
    if(EXISTS ${SOURCE}/${name} AND NOT EXISTS ${GAME}/${name})
        file(COPY ${SOURCE}/${name} DESTINATION ${GAME})
    endif()
endforeach()
