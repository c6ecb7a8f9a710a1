# The resources the Windows executables carry: the icon in the sizes Windows draws (16 to 256 px),
# made here from data/lumirack.svg, under id 1, which the Win32 toolkit loads for its windows and
# Explorer shows for the file; and the version information Explorer and the task manager show.
# Included at the end of this folder's CMakeLists.txt, after the executables, on Windows.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)
enable_language(RC)

set(icon_svg ${PROJECT_SOURCE_DIR}/data/lumirack.svg)
set(icon_dir ${CMAKE_CURRENT_BINARY_DIR}/icon)
set(LUMIRACK_ICO ${CMAKE_BINARY_DIR}/lumirack.ico)
set(icon_pngs)
set(icon_arguments)
foreach(size 16 24 32 48 64 256)
  set(png ${icon_dir}/${size}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${icon_svg}
    DEPENDS ${icon_svg}
    COMMENT "Rendering the ${size} px icon"
    VERBATIM)
  list(APPEND icon_pngs ${png})
  # The 256 px image stays PNG inside the icon, as Windows reads it since Vista: a tenth of the
  # size of the bitmap.
  if(size EQUAL 256)
    list(APPEND icon_arguments --raw=${png})
  else()
    list(APPEND icon_arguments ${png})
  endif()
endforeach()
add_custom_command(
  OUTPUT ${LUMIRACK_ICO}
  COMMAND ${ICOTOOL} --create --output ${LUMIRACK_ICO} ${icon_arguments}
  DEPENDS ${icon_pngs}
  COMMENT "Making lumirack.ico"
  VERBATIM)
add_custom_target(lumirack_ico DEPENDS ${LUMIRACK_ICO})

# One resource script per executable, from one template: the version in four parts and the
# descriptions in English and Chinese.
set(rc_version "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
foreach(entry
    "lumirack|Answer the join requests of your QQ groups automatically|按黑名单、白名单和答案自动处理QQ群的加群申请"
    "lumirack-login|Lumirack sign-in window|Lumirack 登录窗口")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 rc_name)
  list(GET entry 1 rc_description_en)
  list(GET entry 2 rc_description_zh)
  if(NOT TARGET ${rc_name})
    continue()
  endif()
  set(rc_file ${CMAKE_CURRENT_BINARY_DIR}/${rc_name}.rc)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/program_win.rc.in ${rc_file} @ONLY)
  set_source_files_properties(${rc_file} PROPERTIES OBJECT_DEPENDS ${LUMIRACK_ICO})
  target_sources(${rc_name} PRIVATE ${rc_file})
  add_dependencies(${rc_name} lumirack_ico)
endforeach()
