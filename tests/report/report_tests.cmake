# The visual report in headless Chromium (Debian's chromium, chromium-driver and
# python3-selenium), where the tool is built without sanitizers: the page of the
# shipped damaged sample, with a screenshot left in report_scratch/.
if(NOT TESSIVOX_SANITIZE AND EXISTS /usr/bin/python3)
    add_test(NAME report.page COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/report/test_html_page.py -v)
    set_tests_properties(report.page PROPERTIES
        ENVIRONMENT "TESSIVOX_TOOL=$<TARGET_FILE:tessivox_tool>;TESSIVOX_SAMPLES=${PROJECT_SOURCE_DIR}/samples;TESSIVOX_SCRATCH=${CMAKE_CURRENT_BINARY_DIR}/report_scratch"
        TIMEOUT 180 RUN_SERIAL TRUE FIXTURES_REQUIRED reports)
endif()
