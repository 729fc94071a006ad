# Widgets stay in src/ui: the check runs over the sources, and over small trees under tests/data/layering that
# show it finds each kind of fault (the output must name the file, not merely fail).
get_target_property(_vello_qt_widget_dirs Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
set(_vello_widgets_dir "")
foreach(dir IN LISTS _vello_qt_widget_dirs)
  if(dir MATCHES "/QtWidgets$" AND EXISTS "${dir}/QWidget")
    set(_vello_widgets_dir "${dir}")
  endif()
endforeach()
if(NOT _vello_widgets_dir)
  message(FATAL_ERROR "The QtWidgets header folder was not found among Qt6::Widgets' include folders")
endif()

function(vello_add_layering_test name root)
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DSOURCE_ROOT=${root} -DWIDGETS_INCLUDE_DIR=${_vello_widgets_dir}
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/CheckNoWidgets.cmake)
  set_tests_properties(${name} PROPERTIES LABELS layering ${ARGN})
endfunction()

set(_vello_layering_data ${CMAKE_CURRENT_SOURCE_DIR}/tests/data/layering)
vello_add_layering_test(layering_no_widgets ${CMAKE_CURRENT_SOURCE_DIR})
vello_add_layering_test(layering_no_widgets_clean_tree ${_vello_layering_data}/clean)
vello_add_layering_test(layering_no_widgets_sees_includes ${_vello_layering_data}/widget-include)
set_tests_properties(layering_no_widgets_sees_includes PROPERTIES PASS_REGULAR_EXPRESSION
  "src/device/Application.cpp includes QApplication\n *src/device/Panel.cpp includes QtWidgets/QSlider\n *src/device/Panel.h includes QPushButton\n")
vello_add_layering_test(layering_no_widgets_sees_widgets_link ${_vello_layering_data}/widget-link)
set_tests_properties(layering_no_widgets_sees_widgets_link PROPERTIES PASS_REGULAR_EXPRESSION
  "src/model/CMakeLists.txt links Qt6::Widgets")
vello_add_layering_test(layering_no_widgets_sees_ui_link ${_vello_layering_data}/ui-link)
set_tests_properties(layering_no_widgets_sees_ui_link PROPERTIES PASS_REGULAR_EXPRESSION
  "src/commands/CMakeLists.txt links vello_ui_common")
