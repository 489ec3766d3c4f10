# Runs the orvane-cli bash completion as bash would on TAB at the end of a command line, without
# a terminal. Source this file, then: complete_line 'orvane-cli --device ' ; the candidates are
# in COMPREPLY. The line is split into COMP_WORDS the way readline does: at unquoted blanks, and
# at the word-break characters = and :, which become words of their own.
# ORVANE_COMPLETION names the completion file (default: the installed one).

source /usr/share/bash-completion/bash_completion
source "${ORVANE_COMPLETION:-/usr/share/bash-completion/completions/orvane-cli}"

complete_line()
{
    local line=$1 word="" quote="" c i
    COMP_WORDS=()
    for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1}
        if [[ -n $quote ]]; then
            word+=$c
            [[ $c == "$quote" ]] && quote=""
        elif [[ $c == \\ ]]; then
            word+=$c${line:i+1:1}
            ((i++))
        elif [[ $c == [\"\'] ]]; then
            word+=$c
            quote=$c
        elif [[ $c == " " ]]; then
            [[ -n $word ]] && COMP_WORDS+=("$word")
            word=""
        elif [[ $c == [=:] ]]; then
            [[ -n $word ]] && COMP_WORDS+=("$word")
            COMP_WORDS+=("$c")
            word=""
        else
            word+=$c
        fi
    done
    COMP_WORDS+=("$word")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    local prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    _orvane_cli "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "$prev"
}
