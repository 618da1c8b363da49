# bash completion for ekutil                               -*- shell-script -*-
#
# Completes the global options, the command names, each command's options
# and first operand (the algorithm of sum, the kind of parse, the command of
# help), and file names where a command reads files.

_ekutil_reply()
{
    local IFS=$'\n'
    COMPREPLY=($(compgen -W "$1" -- "$2"))
    # An option that takes its argument after '=' waits for it.
    if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]]; then
        compopt -o nospace 2>/dev/null
    fi
}

_ekutil()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands=$'help\ninfo\npix_fmts\nsample_fmts\nlayouts\ncolors\neval\nparse\nsum\nbase64\nlzo1x'
    COMPREPLY=()

    # "--option=value" arrives as three words: the option, "=", the value.
    if [[ $cur == = ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        cur=
    elif [[ $prev == = && COMP_CWORD -ge 2 ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi

    # The command is the first word that is neither a global option nor
    # the argument of one.
    local i=1 command= start=0
    while ((i < COMP_CWORD)); do
        case ${COMP_WORDS[i]} in
        -v | --loglevel | --cpuflags)
            ((i += 2))
            [[ ${COMP_WORDS[i - 1]} == = ]] && ((i++))
            ;;
        -*) ((i++)) ;;
        *)
            command=${COMP_WORDS[i]}
            start=$i
            break
            ;;
        esac
    done

    if [[ -z $command ]]; then
        case $prev in
        -v | --loglevel)
            _ekutil_reply $'quiet\npanic\nfatal\nerror\nwarning\ninfo\nverbose\ndebug' "$cur"
            return
            ;;
        --cpuflags)
            _ekutil_reply $'0\nmmx\nmmxext\n3dnow\nsse\nsse2\n3dnowext\nsse3\nssse3\nsse4.1\nsse4.2\nxop\nfma4\navx\natom\nsse3slow\nsse2slow' "$cur"
            return
            ;;
        esac
        if [[ $cur == -* ]]; then
            _ekutil_reply $'-v\n--loglevel=\n--cpuflags=\n-h\n--help\n--version' "$cur"
        else
            _ekutil_reply "$commands" "$cur"
        fi
        return
    fi

    # Options of the command, and which of them take an argument.
    local options=$'-h\n--help' with_argument=
    case $command in
    sum) options+=$'\n-c\n--check\n--ignore-missing\n--quiet\n--status\n--strict\n-w\n--warn' ;;
    base64)
        options+=$'\n-d\n--decode\n-i\n--ignore-garbage\n-w\n--wrap='
        with_argument='-w|--wrap'
        ;;
    parse)
        options+=$'\n-r\n--rate='
        with_argument='-r|--rate'
        ;;
    lzo1x)
        options+=$'\n-d\n--decode\n-s\n--size='
        with_argument='-s|--size'
        ;;
    esac
    if [[ -n $with_argument && $prev =~ ^($with_argument)$ ]]; then
        [[ $prev == -r || $prev == --rate ]] && _ekutil_reply $'25\n30000/1001\nntsc\npal\nfilm' "$cur"
        return
    fi
    if [[ $cur == -* ]]; then
        _ekutil_reply "$options" "$cur"
        return
    fi

    # The number of operands before the word being completed.
    local operands=0 after_dashes=
    for ((i = start + 1; i < COMP_CWORD; i++)); do
        local word=${COMP_WORDS[i]}
        if [[ -n $after_dashes || $word != -* || $word == - ]]; then
            ((operands++))
        elif [[ $word == -- ]]; then
            after_dashes=1
        elif [[ -n $with_argument && $word =~ ^($with_argument)$ ]]; then
            ((i++))
        fi
    done

    case $command in
    help) ((operands == 0)) && _ekutil_reply "$commands" "$cur" ;;
    parse)
        ((operands == 0)) &&
            _ekutil_reply $'size\nrate\nratio\ncolor\ntime\nduration\nlayout\ntimecode' "$cur"
        ;;
    sum)
        if ((operands == 0)); then
            _ekutil_reply $'md5\nsha1\nsha224\nsha256\ncrc32\nadler32' "$cur"
        else
            local IFS=$'\n'
            COMPREPLY=($(compgen -f -- "$cur"))
        fi
        ;;
    base64 | lzo1x)
        local IFS=$'\n'
        COMPREPLY=($(compgen -f -- "$cur"))
        ;;
    esac
}
complete -F _ekutil -o filenames ekutil
