# Writes the tables of Unicode's full lower-case mapping as C++ from the
# Unicode character database (Debian's unicode-data package):
#   UnicodeData.txt          simple mappings (field 13)
#   SpecialCasing.txt        mappings to more than one character, and the
#                            final sigma; language-specific rules are left out
#   DerivedCoreProperties.txt  Cased and Case_Ignorable, for the final sigma
#
#   cmake -DUNICODE_DIR=/usr/share/unicode -DOUTPUT=lower_case_table.inc -P GenerateLowerCase.cmake

cmake_minimum_required(VERSION 3.25)

foreach(file UnicodeData.txt SpecialCasing.txt DerivedCoreProperties.txt)
    if(NOT EXISTS "${UNICODE_DIR}/${file}")
        message(FATAL_ERROR "${UNICODE_DIR}/${file} is missing: install the unicode-data package")
    endif()
endforeach()

# The file's text with every ';' written as '|', so that CMake's lists leave
# the fields alone, and a line break before the first line.
function(read_fields file out)
    file(READ "${UNICODE_DIR}/${file}" text)
    string(REPLACE ";" "|" text "${text}")
    set(${out} "\n${text}" PARENT_SCOPE)
endfunction()

function(hex value out)
    math(EXPR number "0x${value}")
    set(${out} ${number} PARENT_SCOPE)
endfunction()

function(hex_text number out)
    math(EXPR text "${number}" OUTPUT_FORMAT HEXADECIMAL)
    set(${out} ${text} PARENT_SCOPE)
endfunction()

# --- full mappings and the final sigma from SpecialCasing.txt ---
read_fields(SpecialCasing.txt special)
string(REGEX MATCHALL "\n[0-9A-F]+\\|[^#\n]*" special_lines "${special}")
set(expansions "")
set(expanded_codes "")
set(final_sigma "")
foreach(line IN LISTS special_lines)
    string(STRIP "${line}" line)
    string(REPLACE "|" ";" fields "${line}")
    list(GET fields 0 code)
    list(GET fields 1 lower)
    string(STRIP "${lower}" lower)
    list(LENGTH fields count)
    set(condition "")
    if(count GREATER 4)
        list(GET fields 4 condition)
        string(STRIP "${condition}" condition)
    endif()
    string(REPLACE " " ";" lower_codes "${lower}")
    if(condition STREQUAL "Final_Sigma")
        list(LENGTH lower_codes lower_count)
        if(NOT lower_count EQUAL 1)
            message(FATAL_ERROR "final sigma of ${code} is not one character")
        endif()
        string(APPEND final_sigma "    {0x${code}, 0x${lower}},\n")
    elseif(condition STREQUAL "")
        # Only the mappings to more than one character; the others repeat
        # UnicodeData.txt.
        list(LENGTH lower_codes lower_count)
        if(lower_count GREATER 1)
            if(lower_count GREATER 3)
                message(FATAL_ERROR "lower case of ${code} is longer than three characters")
            endif()
            set(items "")
            foreach(c IN LISTS lower_codes)
                list(APPEND items "0x${c}")
            endforeach()
            list(JOIN items ", " items)
            string(APPEND expansions "    {0x${code}, ${lower_count}, {${items}}},\n")
            hex(${code} number)
            list(APPEND expanded_codes ${number})
        endif()
    endif()
    # Anything else is a language's own rule (lt, tr, az): left out.
endforeach()
if(final_sigma STREQUAL "")
    message(FATAL_ERROR "SpecialCasing.txt holds no final sigma")
endif()

# --- simple mappings from UnicodeData.txt, as runs ---
# A run maps first, first + step, ... last each by `delta`; step 2 covers the
# alphabets where capitals and small letters alternate.
read_fields(UnicodeData.txt data)
set(field "[^|\n]*\\|")
string(REGEX MATCHALL
    "\n[0-9A-F]+\\|${field}${field}${field}${field}${field}${field}${field}${field}${field}${field}${field}${field}[0-9A-F]+\\|"
    mapped "${data}")
set(runs "")
set(run_count 0)
set(mapping_count 0)
set(run_first -1)
macro(end_run)
    if(run_first GREATER_EQUAL 0)
        if(run_step EQUAL 0)
            set(run_step 1)
        endif()
        hex_text(${run_first} first_text)
        hex_text(${run_last} last_text)
        string(APPEND runs "    {${first_text}, ${last_text}, ${run_delta}, ${run_step}},\n")
        math(EXPR run_count "${run_count} + 1")
    endif()
endmacro()
foreach(entry IN LISTS mapped)
    string(REGEX MATCH "^\n([0-9A-F]+)\\|.*\\|([0-9A-F]+)\\|$" ignored "${entry}")
    hex(${CMAKE_MATCH_1} code)
    hex(${CMAKE_MATCH_2} lower)
    if(code IN_LIST expanded_codes)
        continue()
    endif()
    math(EXPR mapping_count "${mapping_count} + 1")
    math(EXPR delta "${lower} - ${code}")
    set(extends FALSE)
    if(run_first GREATER_EQUAL 0 AND delta EQUAL run_delta)
        math(EXPR gap "${code} - ${run_last}")
        if((run_step EQUAL 0 AND (gap EQUAL 1 OR gap EQUAL 2)) OR
           (NOT run_step EQUAL 0 AND gap EQUAL run_step))
            set(extends TRUE)
        endif()
    endif()
    if(extends)
        set(run_step ${gap})
        set(run_last ${code})
    else()
        end_run()
        set(run_first ${code})
        set(run_last ${code})
        set(run_delta ${delta})
        set(run_step 0)
    endif()
endforeach()
end_run()
if(mapping_count LESS 1000)
    message(FATAL_ERROR "UnicodeData.txt gave only ${mapping_count} lower-case mappings")
endif()

# --- Cased and Case_Ignorable from DerivedCoreProperties.txt ---
read_fields(DerivedCoreProperties.txt properties)
function(property_ranges name out)
    string(REGEX MATCHALL "\n[0-9A-F]+(\\.\\.[0-9A-F]+)? *\\| ${name} +#" lines "${properties}")
    # The file lists the ranges in order; touching ones are joined.
    set(text "")
    set(first -1)
    foreach(line IN LISTS lines)
        string(REGEX MATCH "^\n([0-9A-F]+)(\\.\\.([0-9A-F]+))?" ignored "${line}")
        hex(${CMAKE_MATCH_1} low)
        set(high ${low})
        if(CMAKE_MATCH_3)
            hex(${CMAKE_MATCH_3} high)
        endif()
        if(first GREATER_EQUAL 0)
            math(EXPR next "${last} + 1")
            if(low EQUAL next)
                set(last ${high})
                continue()
            endif()
            hex_text(${first} first_text)
            hex_text(${last} last_text)
            string(APPEND text "    {${first_text}, ${last_text}},\n")
        endif()
        set(first ${low})
        set(last ${high})
    endforeach()
    if(first LESS 0)
        message(FATAL_ERROR "DerivedCoreProperties.txt lists no ${name}")
    endif()
    hex_text(${first} first_text)
    hex_text(${last} last_text)
    string(APPEND text "    {${first_text}, ${last_text}},\n")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()
property_ranges(Cased cased)
property_ranges(Case_Ignorable case_ignorable)

set(version "")
if(EXISTS "${UNICODE_DIR}/ReadMe.txt")
    file(STRINGS "${UNICODE_DIR}/ReadMe.txt" version_line REGEX "Version [0-9.]+" LIMIT_COUNT 1)
    string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" version "${version_line}")
endif()

file(WRITE "${OUTPUT}.new"
"// Generated by cmake/GenerateLowerCase.cmake from the Unicode character
// database ${version}: do not edit.

inline constexpr LowerRun lower_runs[] = {
${runs}};

inline constexpr LowerExpansion lower_expansions[] = {
${expansions}};

inline constexpr FinalSigma final_sigmas[] = {
${final_sigma}};

inline constexpr CodeRange cased_ranges[] = {
${cased}};

inline constexpr CodeRange case_ignorable_ranges[] = {
${case_ignorable}};
")
# Left untouched when nothing changed, so nothing is rebuilt for nothing.
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
