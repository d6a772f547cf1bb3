# The report schema (schema/report.schema.json), through Debian's python3-jsonschema:
# report.schema holds it against the golden report and altered copies of it;
# reports.valid runs after every test that writes reports (those carry
# FIXTURES_REQUIRED reports) and validates each report and page they wrote in
# this run, reports.start having marked when the run began.
set(TESSIVOX_REPORTS_STAMP ${CMAKE_CURRENT_BINARY_DIR}/reports.stamp)
add_test(NAME report.schema COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/report/test_schema.py)
add_test(NAME reports.start COMMAND ${CMAKE_COMMAND} -E touch ${TESSIVOX_REPORTS_STAMP})
set_tests_properties(reports.start PROPERTIES FIXTURES_SETUP reports)
add_test(NAME reports.valid COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/report/validate_reports.py
    ${PROJECT_SOURCE_DIR}/schema/report.schema.json ${TESSIVOX_REPORTS_STAMP}
    ${CMAKE_CURRENT_BINARY_DIR} ${PROJECT_BINARY_DIR}/python/scratch)
set_tests_properties(reports.valid PROPERTIES FIXTURES_CLEANUP reports)
