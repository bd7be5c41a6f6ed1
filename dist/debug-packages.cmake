# Run by cpack after it made the packages (CPACK_POST_BUILD_SCRIPTS): puts
# right what CPack leaves wrong in each debug-symbol package (.ddeb). Its
# md5sums name the files by their path in CPack's staging folder instead of
# their path in the package, so dpkg --verify reports them missing; and it
# has no /usr/share/doc folder, which Debian's debug packages have as a link
# to that of the package they belong to (whose copyright covers them). The
# debug files are data, not programs: 0644.
foreach(file IN LISTS CPACK_PACKAGE_FILES)
  if(NOT file MATCHES "/([^/_]+)-dbgsym_[^/]*\\.ddeb$")
    continue()
  endif()
  set(package ${CMAKE_MATCH_1})
  set(tree ${file}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb -R ${file} ${tree} COMMAND_ERROR_IS_FATAL ANY)

  file(GLOB_RECURSE members LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/usr/*)
  list(SORT members)
  set(sums "")
  foreach(member IN LISTS members)
    file(CHMOD ${tree}/${member} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(MD5 ${tree}/${member} sum)
    string(APPEND sums "${sum}  ${member}\n")
  endforeach()
  file(WRITE ${tree}/DEBIAN/md5sums "${sums}")
  file(CHMOD ${tree}/DEBIAN/md5sums PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

  file(MAKE_DIRECTORY ${tree}/usr/share/doc)
  file(CREATE_LINK ${package} ${tree}/usr/share/doc/${package}-dbgsym SYMBOLIC)

  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b ${tree} ${file} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
