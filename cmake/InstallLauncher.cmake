# Run by cmake --install: writes the application-menu launcher for the prefix installed
# to (known only now) and installs it. Expects ZOLU_LAUNCHER_IN, ZOLU_BINDIR, ZOLU_DATADIR,
# ZOLU_WORK_DIR.
set(exec_path "${CMAKE_INSTALL_PREFIX}/${ZOLU_BINDIR}/zolu-phone")
# Quoted for the launcher, which splits Exec like a shell; these four are escaped inside
# the quotes, and the entry's own rules double every backslash.
string(REPLACE "\\" "\\\\\\\\" exec_path "${exec_path}")
foreach(c "\"" "`" "$")
  string(REPLACE "${c}" "\\\\${c}" exec_path "${exec_path}")
endforeach()
string(REPLACE "%" "%%" exec_path "${exec_path}")
set(ZOLU_INSTALLED_EXEC "\"${exec_path}\"")
configure_file("${ZOLU_LAUNCHER_IN}" "${ZOLU_WORK_DIR}/zolu-phone.desktop" @ONLY)
file(INSTALL "${ZOLU_WORK_DIR}/zolu-phone.desktop" DESTINATION "${CMAKE_INSTALL_PREFIX}/${ZOLU_DATADIR}/applications")
