-- The sproto schema language, parsed with LPeg into the schema binary "sproto.core" loads.
--
--   .Type { name 0 : string  list 1 : *Item  byid 2 : *Item(id)  dict 3 : *Pair()
--           price 4 : integer(2)  .Item { id 0 : integer } }
--   login 1 { request { user 0 : string }  response Result }
--   ping 2 { response nil }
local lpeg = require "lpeg"
local P, S, R, C, Ct, Cg, Cc, Cp, V = lpeg.P, lpeg.S, lpeg.R, lpeg.C, lpeg.Ct, lpeg.Cg, lpeg.Cc, lpeg.Cp, lpeg.V

local parser = {}

local builtin = { integer = 0, boolean = 1, string = 2, binary = 2, double = 3 }

-- Grammar ------------------------------------------------------------------------------------

local blank = S " \t\r\n"
local comment = P "#" * (1 - P "\n") ^ 0
local ws = (blank + comment) ^ 0
local alpha = R("az", "AZ") + P "_"
local alnum = alpha + R "09"
local name = C(alpha * alnum ^ 0)
local typename = C(alpha * (alnum + P ".") ^ 0)
local number = C(R "09" ^ 1) / tonumber
local paren = P "(" * ws * C(alnum ^ 0) * ws * P ")"

local grammar = P {
	"all",
	field = Ct(
		Cg(Cc "field", "kind")
			* Cg(Cp(), "pos")
			* Cg(name, "name")
			* ws
			* Cg(number, "tag")
			* ws
			* P ":"
			* ws
			* Cg(P "*" * Cc(true), "array") ^ -1
			* ws
			* Cg(typename, "typename")
			* (ws * Cg(paren, "extra")) ^ -1
	),
	item = V "type" + V "field",
	body = P "{" * ws * Ct((V "item" * ws) ^ 0) * P "}",
	type = Ct(Cg(Cc "type", "kind") * Cg(Cp(), "pos") * P "." * Cg(name, "name") * ws * Cg(V "body", "items")),
	side = Ct(
		Cg(C(P "request" + P "response"), "side")
			* ws
			* (Cg(V "body", "items") + Cg(typename, "typename"))
	),
	protocol = Ct(
		Cg(Cc "protocol", "kind")
			* Cg(Cp(), "pos")
			* Cg(name, "name")
			* ws
			* Cg(number, "tag")
			* ws
			* P "{"
			* ws
			* Cg(Ct((V "side" * ws) ^ 0), "sides")
			* P "}"
	),
	all = ws * Ct(((V "type" + V "protocol") * ws) ^ 0) * Cp(),
}

local function line_of(text, pos)
	local n = 1
	for _ in text:sub(1, pos - 1):gmatch "\n" do
		n = n + 1
	end
	return n
end

-- Names and checks ---------------------------------------------------------------------------

local function flatten(text, filename, ast)
	local types, protocols, order = {}, {}, {}

	local function define(fullname, items, pos)
		if types[fullname] then
			error(string.format("redefine %s in %s line (%d)", fullname, filename, line_of(text, pos)), 0)
		end
		local t = { name = fullname, fields = {}, scope = fullname }
		types[fullname] = t
		order[#order + 1] = fullname
		local tags, names = {}, {}
		for _, item in ipairs(items) do
			if item.kind == "type" then
				define(fullname .. "." .. item.name, item.items, item.pos)
			else
				if tags[item.tag] then
					error(string.format("redefine tag %d in type %s", item.tag, fullname), 0)
				end
				if names[item.name] then
					error(string.format("redefine %s in type %s", item.name, fullname), 0)
				end
				tags[item.tag], names[item.name] = true, true
				t.fields[#t.fields + 1] = item
			end
		end
		return t
	end

	for _, item in ipairs(ast) do
		if item.kind == "type" then
			define(item.name, item.items, item.pos)
		else
			if protocols[item.name] then
				error(string.format("redefine %s in %s line (%d)", item.name, filename, line_of(text, item.pos)), 0)
			end
			for _, other in pairs(protocols) do
				if other.tag == item.tag then
					error(string.format("redefine protocol tag %d at %s", item.tag, item.name), 0)
				end
			end
			local p = { name = item.name, tag = item.tag }
			for _, side in ipairs(item.sides) do
				if side.items then
					define(item.name .. "." .. side.side, side.items, item.pos)
					p[side.side] = item.name .. "." .. side.side
				elseif side.typename == "nil" then
					if side.side ~= "response" then
						error("request can't be nil in " .. item.name, 0)
					end
					p.confirm = true
				else
					p[side.side] = { ref = side.typename }
				end
			end
			protocols[item.name] = p
		end
	end

	-- A reference resolves from the innermost scope outwards.
	local function resolve(scope, ref)
		while true do
			local full = scope == "" and ref or scope .. "." .. ref
			if types[full] then
				return full
			end
			if scope == "" then
				return nil
			end
			scope = scope:match "^(.*)%.[^.]*$" or ""
		end
	end

	for _, tname in ipairs(order) do
		local t = types[tname]
		for _, f in ipairs(t.fields) do
			local b = builtin[f.typename]
			if b then
				f.buildin = b
				if f.typename == "binary" then
					f.typex = 1
				end
				if f.extra and f.extra ~= "" then
					local p = tonumber(f.extra)
					if b ~= 0 or not p then
						error(string.format("Invalid decimal %s in %s.%s", f.extra, tname, f.name), 0)
					end
					if p > 0 then
						f.typex = p
					end
				end
			else
				local full = resolve(tname, f.typename)
				if not full then
					error(string.format("Undefined type %s in type %s", f.typename, tname), 0)
				end
				f.ref = full
			end
		end
	end
	-- Main indexes and maps, once every type is known.
	for _, tname in ipairs(order) do
		for _, f in ipairs(types[tname].fields) do
			if f.ref and f.extra then
				local st = types[f.ref]
				if not f.array then
					error(string.format("Invalid map index :%s", f.extra), 0)
				end
				if f.extra == "" then
					if #st.fields ~= 2 then
						error(string.format("Invalid map definition: %s must only have two fields", f.ref), 0)
					end
					f.map = true
				else
					local key
					for _, sf in ipairs(st.fields) do
						if sf.name == f.extra then
							key = sf
						end
					end
					if not key or key.array or not key.buildin then
						error(string.format("Invalid map index :%s", f.extra), 0)
					end
					f.key = key.tag
				end
			end
		end
	end
	for _, p in pairs(protocols) do
		for _, side in ipairs { "request", "response" } do
			if type(p[side]) == "table" then
				local full = resolve("", p[side].ref)
				if not full then
					error(string.format("Undefined type %s in protocol %s", p[side].ref, p.name), 0)
				end
				p[side] = full
			end
		end
	end
	return types, protocols
end

-- The schema binary ----------------------------------------------------------------------------

local char, floor, concat = string.char, math.floor, table.concat

local function u16(n)
	return char(n % 256, floor(n / 256) % 256)
end

local function u32(n)
	return char(n % 256, floor(n / 256) % 256, floor(n / 65536) % 256, floor(n / 16777216) % 256)
end

-- fields: { {tag, int = n} | {tag, bool = b} | {tag, data = bytes} }, ascending tags.
local function encode_struct(fields)
	local header, data, last = {}, {}, -1
	for _, f in ipairs(fields) do
		local tag = f[1]
		local skip = tag - last - 1
		if skip > 0 then
			header[#header + 1] = u16((skip - 1) * 2 + 1)
		end
		last = tag
		local v = f.int
		if f.bool ~= nil then
			v = f.bool and 1 or 0
		end
		if v and v >= 0 and v < 0x7fff then
			header[#header + 1] = u16((v + 1) * 2)
		else
			local bytes = f.data or u32(v % 4294967296)
			header[#header + 1] = u16(0)
			data[#data + 1] = u32(#bytes) .. bytes
		end
	end
	return u16(#header) .. concat(header) .. concat(data)
end

local function encode_array(list)
	local out = {}
	for i, s in ipairs(list) do
		out[i] = u32(#s) .. s
	end
	return concat(out)
end

local function encode(types, protocols)
	local names = {}
	for n in pairs(types) do
		names[#names + 1] = n
	end
	table.sort(names)
	local index = {}
	for i, n in ipairs(names) do
		index[n] = i - 1
	end
	local tlist = {}
	for i, n in ipairs(names) do
		local fields = {}
		for _, f in ipairs(types[n].fields) do
			fields[#fields + 1] = f
		end
		table.sort(fields, function(a, b)
			return a.tag < b.tag
		end)
		local flist = {}
		for j, f in ipairs(fields) do
			local s = { { 0, data = f.name } }
			if f.buildin then
				s[#s + 1] = { 1, int = f.buildin }
				if f.typex then
					s[#s + 1] = { 2, int = f.typex }
				end
			else
				s[#s + 1] = { 2, int = index[f.ref] }
			end
			s[#s + 1] = { 3, int = f.tag }
			if f.array then
				s[#s + 1] = { 4, bool = true }
			end
			if f.key then
				s[#s + 1] = { 5, int = f.key }
			end
			if f.map then
				s[#s + 1] = { 6, bool = true }
			end
			flist[j] = encode_struct(s)
		end
		local t = { { 0, data = n } }
		if #flist > 0 then
			t[2] = { 1, data = encode_array(flist) }
		end
		tlist[i] = encode_struct(t)
	end
	local plist = {}
	for _, p in pairs(protocols) do
		plist[#plist + 1] = p
	end
	table.sort(plist, function(a, b)
		return a.tag < b.tag
	end)
	for i, p in ipairs(plist) do
		local s = { { 0, data = p.name }, { 1, int = p.tag } }
		if p.request then
			s[#s + 1] = { 2, int = index[p.request] }
		end
		if p.response then
			s[#s + 1] = { 3, int = index[p.response] }
		end
		if p.confirm then
			s[#s + 1] = { 4, bool = true }
		end
		plist[i] = encode_struct(s)
	end
	local group = {}
	if #tlist > 0 then
		group[#group + 1] = { 0, data = encode_array(tlist) }
	end
	if #plist > 0 then
		group[#group + 1] = { 1, data = encode_array(plist) }
	end
	return encode_struct(group)
end

function parser.parse(text, filename)
	filename = filename or "=text"
	local ast, stop = grammar:match(text)
	if not ast or stop <= #text then
		error(string.format("syntax error at [%s] line (%d)", filename, line_of(text, stop or 1)), 0)
	end
	return encode(flatten(text, filename, ast))
end

function parser.dump(bin)
	local out = {}
	for i = 1, #bin do
		out[#out + 1] = string.format("%02X", bin:byte(i))
		if i % 8 == 0 then
			print(concat(out, " "))
			out = {}
		end
	end
	if #out > 0 then
		print(concat(out, " "))
	end
end

return parser
