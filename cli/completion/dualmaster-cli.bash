# bash completion for dualmaster-cli: its commands and options, the ports
# there are, profiles and the profile's keys and values.
#
# Port names come from `dualmaster-cli ports` of the program on the PATH,
# never from the command being completed: nothing the user typed is run or
# evaluated, and what the program prints is only offered, never executed.

_dualmaster_cli_ports() {
    local name rest
    command dualmaster-cli ports 2>/dev/null </dev/null | while IFS=$'\t' read -r name rest; do
        [[ $name =~ ^COM[1-9][0-9]*$ ]] && printf '%s\n' "$name"
    done
}

# Candidates from a list of words, each a line, for the word being completed.
# compgen expands the list it is given: only the script's own words and port
# names checked to be COMn ever go into it.
_dualmaster_cli_offer() {  # _dualmaster_cli_offer <words> <current word>
    local IFS=$'\n'
    COMPREPLY=($(compgen -W "$1" -- "$2"))
}

_dualmaster_cli_files() {  # _dualmaster_cli_files <current word>
    local IFS=$'\n'
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$1"))
}

_dualmaster_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local keys='com1.baud= com1.parity= com2.baud= com2.parity= com3.baud= com3.parity=
com4.baud= com4.parity= timeout= poll_interval='
    local bauds='1200 2400 4800 9600 19200 38400 57600 115200 230400'
    COMPREPLY=()

    # "--lang=e" and "com1.baud=96" are three words to bash: the option or
    # key, "=", and the value.
    if [[ $cur == = ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        cur=
    elif [[ $prev == = ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    case $prev in
        --lang) _dualmaster_cli_offer $'zh\nen' "$cur"; return ;;
        --port) _dualmaster_cli_offer "$(_dualmaster_cli_ports)" "$cur"; return ;;
        --report) _dualmaster_cli_files "$cur"; return ;;
        --pace) _dualmaster_cli_offer $'window\nline' "$cur"; return ;;
        --wait | --count | --ports) return ;;
        com[1-4].baud) _dualmaster_cli_offer "${bauds// /$'\n'}" "$cur"; return ;;
        com[1-4].parity) _dualmaster_cli_offer $'none\nodd\neven' "$cur"; return ;;
    esac

    # The command, and how many of its arguments come before this word.
    local command= arguments=0 i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            --lang | --port | --ports | --pace | --report | --report-csv | --db | --db-buffer | \
                --station | --operator | --wait | --count | --since | --until | --result) ((i++)) ;;
            = | -*) ;;
            *) if [[ -z $command ]]; then command=${COMP_WORDS[i]}; else ((arguments++)); fi ;;
        esac
    done

    local common=$'-h\n--help\n-v\n--verbose\n-q\n--quiet\n--lang'
    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            _dualmaster_cli_offer "$common"$'\n--version' "$cur"
        else
            _dualmaster_cli_offer $'ports\nread\nwrite\nprovision\ncheck\nrecords' "$cur"
        fi
        return
    fi
    if [[ $cur == -* ]]; then
        local own
        case $command in
            ports | check) own=--json ;;
            read) own=$'--json\n--wait\n--pace' ;;
            write) own=$'--json\n--wait\n--pace\n--check-version\n--without-claims' ;;
            provision) own=$'--port\n--ports\n--pace\n--report\n--report-csv\n--db\n--db-buffer\n--station\n--operator\n--count\n--check-version\n--without-claims' ;;
            records) own=$'--db\n--station\n--since\n--until\n--result\n--csv' ;;
        esac
        _dualmaster_cli_offer "$own"$'\n'"$common" "$cur"
        return
    fi
    case $command:$arguments in
        read:0 | write:0) _dualmaster_cli_offer "$(_dualmaster_cli_ports)" "$cur" ;;
        write:*)
            # key=value after key=value, or else a profile.
            _dualmaster_cli_offer "${keys//[ ]/$'\n'}" "$cur"
            if [[ ${#COMPREPLY[@]} -gt 0 ]]; then
                compopt -o nospace 2>/dev/null
            else
                _dualmaster_cli_files "$cur"
            fi
            ;;
        provision:0 | check:0) _dualmaster_cli_files "$cur" ;;
    esac
}

complete -F _dualmaster_cli dualmaster-cli
