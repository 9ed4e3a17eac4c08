# The pictures of the sliders title and of the menus title, with its item font.
include(${TITLE}/../components_sliders/prepare.cmake)
include(${TITLE}/../components_menus/prepare.cmake)
