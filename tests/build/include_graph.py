"""The include graph's one shared check for the build tests: headers that include one another."""


def include_cycles(graph: dict[str, list[str]]) -> list[str]:
    """Every loop of files reaching themselves, as "include cycle: a -> b -> a".

    graph maps a file to the files it includes; an include of a file outside the graph ends
    there."""
    problems: list[str] = []
    state: dict[str, int] = {}
    stack: list[str] = []

    def visit(node: str) -> None:
        state[node] = 1
        stack.append(node)
        for nxt in graph.get(node, []):
            if nxt not in graph:
                continue
            if state.get(nxt) == 1:
                loop = stack[stack.index(nxt):] + [nxt]
                problems.append("include cycle: " + " -> ".join(loop))
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = 2

    for node in graph:
        if node not in state:
            visit(node)
    return problems
