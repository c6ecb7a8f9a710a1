# The Debian package, built by CPack (scripts/package): build/lumirack_<version>_<arch>.deb with
# what `cmake --install` installs by default, so never the stand-in (component "sim"). Its Depends
# come from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumirack)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Lumirack developers")
set(CPACK_PACKAGE_CONTACT "The Lumirack developers <maintainers@lumirack.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "answer the join requests of QQ groups automatically")
# The long description, in lines of at most 79 characters; an empty line starts a paragraph.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Lumirack is a small desktop tool for the administrators of QQ groups. You sign"
  "in to QQ in its login window; Lumirack then checks the group service on a"
  "timer and answers every pending join request by itself:"
  ""
  " - rejected when the applicant is on the blacklist, or missing from a"
  "   non-empty whitelist;"
  " - rejected when an expected answer is set and the applicant's differs;"
  " - approved otherwise."
  ""
  "Each decision adds a line to the results box. Lists, the answer and the"
  "settings are kept for each group, and each run leaves a log. The login window"
  "runs in a process of its own and ends with the login, so the program that"
  "runs for hours does not hold the browser engine."
  ""
  "lumirack --demo runs the program against a local stand-in service.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://lumirack.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The captions are Chinese; a desktop without a CJK font shows boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
