# Runs at install time: writes the desktop entry with Exec= naming the installed executable, then
# refreshes the folder's MIME cache so that quendle:// links reach it (when the desktop's tool for
# that is there).
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(program "${prefix}/bin/quendle")
# A path with spaces is quoted, as desktop entries want it.
if(program MATCHES " ")
  set(program "\"${program}\"")
endif()
file(READ "${QUENDLE_ENTRY}" entry)
string(REGEX REPLACE "\nExec=quendle " "\nExec=${program} " entry "${entry}")
set(folder "$ENV{DESTDIR}${prefix}/share/applications")
file(MAKE_DIRECTORY "${folder}")
message(STATUS "Installing: ${folder}/quendle.desktop")
file(WRITE "${folder}/quendle.desktop" "${entry}")
find_program(UPDATE_DESKTOP_DATABASE update-desktop-database)
if(UPDATE_DESKTOP_DATABASE)
  execute_process(COMMAND "${UPDATE_DESKTOP_DATABASE}" "${folder}" RESULT_VARIABLE ignored)
endif()
