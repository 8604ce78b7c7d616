-- A doubly linked list whose nodes stay valid while others are removed: safe to change while
-- iterating, O(1) removal by node.
local List = {}
List.__index = List

function List.New() return setmetatable({count = 0}, List) end

function List:Push(value)
    local node = {value = value, prev = self.last}
    if self.last then self.last.next = node else self.first = node end
    self.last = node
    self.count = self.count + 1
    return node
end

function List:Remove(node)
    if node.removed then return end
    node.removed = true
    if node.prev then node.prev.next = node.next else self.first = node.next end
    if node.next then node.next.prev = node.prev else self.last = node.prev end
    self.count = self.count - 1
end

function List:Find(value)
    local n = self.first
    while n do
        if n.value == value then return n end
        n = n.next
    end
end

function List:Clear()
    self.first, self.last, self.count = nil, nil, 0
end

-- for value, node in list:Items() do ... end
function List:Items()
    local n = self.first
    return function()
        while n and n.removed do n = n.next end
        if not n then return nil end
        local cur = n
        n = n.next
        return cur.value, cur
    end
end

return List
