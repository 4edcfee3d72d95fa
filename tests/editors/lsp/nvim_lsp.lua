-- Neovim's own LSP client (vim.lsp, Neovim 0.7) against quillmark-lsp: at
-- each case of definition_cases.tsv, vim.lsp.buf.definition() must land on
-- the place; at each of uses_cases.tsv, vim.lsp.buf.references() must fill
-- the quickfix list with the uses and the definitions; the hover must
-- show the definition; and in the rename project, the addresses of
-- address_cases.tsv (vim.lsp.buf.workspace_symbol()), the calls of
-- call_cases.tsv (vim.lsp.buf.incoming_calls() and outgoing_calls()), and
-- at each case of rename_cases.tsv, vim.lsp.buf.rename() must edit the
-- lines listed, or none where the server refuses; and a save that builds
-- gives the build's diagnostics. Writes "ok WHAT" or "FAIL WHAT: why"
-- lines to $RESULTS.
local results = {}
local function check(what, ok, why)
  table.insert(results, (ok and 'ok ' or 'FAIL ') .. what .. (ok and '' or (': ' .. why)))
end

local work = vim.env.QUILLMARK_WORK
local cases_dir = vim.env.CASES_DIR

local function read_cases(name)
  local rows = {}
  for line in io.lines(cases_dir .. '/' .. name) do
    if line ~= '' and line:sub(1, 1) ~= '#' then
      local fields = vim.split(line, '\t', { plain = true })
      table.insert(rows, fields)
    end
  end
  return rows
end

local client_id = vim.lsp.start_client({
  cmd = { vim.env.QUILLMARK_LSP },
  root_dir = work,
  workspace_folders = { { uri = vim.uri_from_fname(work), name = 'ws' } },
})
check('the client starts', client_id ~= nil, 'no client')

-- Opens file with the cursor on the first character of text in line.
local function place(file, line, text)
  vim.cmd('silent edit ' .. vim.fn.fnameescape(work .. '/' .. file))
  vim.lsp.buf_attach_client(0, client_id)
  local col = vim.fn.stridx(vim.fn.getline(line), text)
  if col < 0 then
    error('no "' .. text .. '" in ' .. file .. ':' .. line)
  end
  vim.api.nvim_win_set_cursor(0, { line, col })
end

local function where()
  return vim.fn.fnamemodify(vim.fn.bufname('%'), ':.') .. ':' .. vim.fn.line('.')
end

vim.cmd('cd ' .. vim.fn.fnameescape(work))
local client = vim.lsp.get_client_by_id(client_id)
vim.wait(10000, function() return client.initialized end, 20)
check('the server initializes', client.initialized, 'not initialized')

for _, row in ipairs(read_cases('definition_cases.tsv')) do
  local what, file, line, text, want = row[1], row[2], tonumber(row[3]), row[4], row[5] or ''
  place(file, line, text)
  local from = where()
  vim.lsp.buf.definition()
  local expected = want == '' and from or want
  vim.wait(3000, function() return where() == expected and (want == '' or where() ~= from) end, 20)
  if want == '' then vim.wait(300) end
  check('definition: ' .. what, where() == expected, 'at ' .. where() .. ', want ' .. expected)
end

-- The definitions at a place, as the server answers them, for the
-- references that include them.
local function definitions_at()
  local params = vim.lsp.util.make_position_params()
  local answer = vim.lsp.buf_request_sync(0, 'textDocument/definition', params, 3000) or {}
  local places = {}
  for _, r in pairs(answer) do
    for _, loc in ipairs(r.result or {}) do
      table.insert(places, vim.fn.fnamemodify(vim.uri_to_fname(loc.uri), ':.') .. ':' .. (loc.range.start.line + 1))
    end
  end
  return places
end

for _, row in ipairs(read_cases('uses_cases.tsv')) do
  local what, file, line, text, want = row[1], row[2], tonumber(row[3]), row[4], row[5] or ''
  place(file, line, text)
  local expected = definitions_at()
  for w in want:gmatch('%S+') do table.insert(expected, w) end
  table.sort(expected)
  vim.fn.setqflist({}, 'f')
  vim.lsp.buf.references()
  vim.wait(3000, function() return #vim.fn.getqflist() > 0 end, 20)
  local got = {}
  for _, e in ipairs(vim.fn.getqflist()) do
    table.insert(got, vim.fn.fnamemodify(vim.fn.bufname(e.bufnr), ':.') .. ':' .. e.lnum)
  end
  table.sort(got)
  vim.cmd('cclose')
  local a, b = table.concat(got, ' '), table.concat(expected, ' ')
  check('references: ' .. what, a == b, 'listed "' .. a .. '", want "' .. b .. '"')
end

-- The hover, as vim.lsp.buf.hover() shows it in a floating window.
place('uses.asm', 10, 'Far')
vim.lsp.buf.hover()
local shown = ''
vim.wait(3000, function()
  for _, win in ipairs(vim.api.nvim_list_wins()) do
    if vim.api.nvim_win_get_config(win).relative ~= '' then
      shown = table.concat(vim.api.nvim_buf_get_lines(vim.api.nvim_win_get_buf(win), 0, -1, false), '\n')
      return true
    end
  end
  return false
end, 20)
check('hover shows the definition and the uses', shown:find('label in ROM', 1, true) and shown:find('uses.asm:29', 1, true)
  and shown:find('6 uses', 1, true) and shown:find('Far:', 1, true), 'shown: ' .. shown)

vim.lsp.stop_client(client_id)
vim.wait(3000, function() return vim.lsp.client_is_stopped(client_id) end, 20)
check('the server stops', vim.lsp.client_is_stopped(client_id), 'still running')

-- Renames, in the rename project, each from its files as they are on disk.
vim.cmd('silent! %bwipeout!')
work = vim.env.QUILLMARK_RENAME
vim.cmd('cd ' .. vim.fn.fnameescape(work))
vim.o.hidden = true
client_id = vim.lsp.start_client({
  cmd = { vim.env.QUILLMARK_LSP },
  root_dir = work,
  workspace_folders = { { uri = vim.uri_from_fname(work), name = 'renames' } },
})
client = vim.lsp.get_client_by_id(client_id)
vim.wait(10000, function() return client.initialized end, 20)

-- Addresses: vim.lsp.buf.workspace_symbol() at each address of
-- address_cases.tsv fills the quickfix list, the label first.
for _, row in ipairs(read_cases('address_cases.tsv')) do
  if row[1] == 'symbol' then
    vim.fn.setqflist({}, 'f')
    place('main.asm', 1, 'INCLUDE')
    vim.lsp.buf.workspace_symbol(row[2])
    vim.wait(3000, function() return #vim.fn.getqflist() > 0 end, 20)
    local first = vim.fn.getqflist()[1]
    -- Neovim shows the symbol's kind before its name: "[Function] Name".
    local got = first and (vim.fn.fnamemodify(vim.fn.bufname(first.bufnr), ':.') .. ':' .. first.lnum .. ' '
      .. first.text:gsub('^%[%a+%] ', '')) or '-'
    local want = row[3] == '-' and '-' or (row[4] .. ' ' .. row[3])
    check('workspace symbol: ' .. row[2], got == want, 'first "' .. got .. '", want "' .. want .. '"')
    vim.cmd('cclose')
  end
end

-- The call hierarchy: vim.lsp.buf.incoming_calls() and outgoing_calls() at
-- each question of call_cases.tsv fill the quickfix list, one entry a
-- place: for incoming calls in its caller's file, under the caller's name;
-- for outgoing calls under the callee's name (Neovim gives the entry the
-- callee's file and the place's line).
local asked, expected = {}, {}
for _, row in ipairs(read_cases('call_cases.tsv')) do
  local key = row[1] .. ' ' .. row[2]
  if not expected[key] then
    table.insert(asked, key)
    expected[key] = {}
  end
  if row[3] ~= '-' then
    for range in row[5]:gmatch('%S+') do
      local l = range:match('^(%d+):')
      table.insert(expected[key], (row[1] == 'in' and (row[4]:match('^(.*):%d+$') .. ':' .. l .. ' ') or '') .. row[3])
    end
  end
end
for _, key in ipairs(asked) do
  local direction, at = key:match('^(%S+) (%S+)$')
  local file, l, c = at:match('^(.*):(%d+):(%d+)$')
  vim.cmd('silent edit ' .. vim.fn.fnameescape(work .. '/' .. file))
  vim.lsp.buf_attach_client(0, client_id)
  vim.api.nvim_win_set_cursor(0, { tonumber(l), tonumber(c) - 1 })
  vim.fn.setqflist({}, 'f')
  if direction == 'in' then vim.lsp.buf.incoming_calls() else vim.lsp.buf.outgoing_calls() end
  local want = table.concat(expected[key], ', ')
  vim.wait(3000, function() return #vim.fn.getqflist() > 0 end, 20)
  if want == '' then vim.wait(300) end
  local got = {}
  for _, e in ipairs(vim.fn.getqflist()) do
    table.insert(got, (direction == 'in' and (vim.fn.fnamemodify(vim.fn.bufname(e.bufnr), ':.') .. ':' .. e.lnum .. ' ') or '') .. e.text)
  end
  vim.cmd('cclose')
  check('call hierarchy ' .. key, table.concat(got, ', ') == want, 'listed "' .. table.concat(got, ', ') .. '", want "' .. want .. '"')
  vim.cmd('silent! %bwipeout!')
end

-- The lines of every loaded buffer that differ from its file, as
-- file:line, by file and line.
local function edited_lines()
  local lines = {}
  for _, buf in ipairs(vim.api.nvim_list_bufs()) do
    local name = vim.api.nvim_buf_get_name(buf)
    if vim.api.nvim_buf_is_loaded(buf) and name ~= '' and vim.fn.filereadable(name) == 1 then
      local disk = vim.fn.readfile(name)
      for i, l in ipairs(vim.api.nvim_buf_get_lines(buf, 0, -1, false)) do
        if disk[i] ~= l then
          table.insert(lines, vim.fn.fnamemodify(name, ':.') .. ':' .. i)
        end
      end
    end
  end
  table.sort(lines, function(a, b)
    local fa, la = a:match('^(.*):(%d+)$')
    local fb, lb = b:match('^(.*):(%d+)$')
    if fa ~= fb then return fa < fb end
    return tonumber(la) < tonumber(lb)
  end)
  return table.concat(lines, ' ')
end

for _, row in ipairs(read_cases('rename_cases.tsv')) do
  local what, file, line, text, new, by, want = row[1], row[2], tonumber(row[3]), row[4], row[6], row[7], row[8]
  place(file, line, text)
  vim.lsp.buf.rename(new)
  if by == '' then
    vim.wait(3000, function() return edited_lines() ~= '' end, 20)
    check('rename: ' .. what, edited_lines() == want, 'edited "' .. edited_lines() .. '", want "' .. want .. '"')
  else
    vim.wait(300)
    -- The refusal, through the client's own request.
    local params = vim.lsp.util.make_position_params()
    params.newName = new
    local answer = vim.lsp.buf_request_sync(0, 'textDocument/rename', params, 3000) or {}
    local said = ''
    for _, r in pairs(answer) do
      local e = r.error or r.err
      said = e and e.message or ''
    end
    check('rename: ' .. what, edited_lines() == '' and said == want,
      'edited "' .. edited_lines() .. '", said "' .. said .. '"')
  end
  vim.cmd('silent! %bwipeout!')
end

vim.lsp.stop_client(client_id)
vim.wait(3000, function() return vim.lsp.client_is_stopped(client_id) end, 20)

-- Builds, with the README's setting (init_options): a save runs the
-- command, whose RGBDS 1.0 output the engine turns into diagnostics at the
-- innermost places, the file written and one only INCLUDEd.
vim.cmd('silent! %bwipeout!')
work = vim.fn.tempname()
vim.fn.system({ 'cp', '-r', cases_dir .. '/../fixtures/builds/include', work })
vim.cmd('cd ' .. vim.fn.fnameescape(work))
local output = cases_dir .. '/../fixtures/builds/outputs/1.0.3/include.out'
client_id = vim.lsp.start_client({
  cmd = { vim.env.QUILLMARK_LSP },
  root_dir = work,
  workspace_folders = { { uri = vim.uri_from_fname(work), name = 'include' } },
  init_options = { quillmark = { buildCommand = { 'sh', '-c', 'cat "$0"; exit 1', output } } },
})
client = vim.lsp.get_client_by_id(client_id)
vim.wait(10000, function() return client.initialized end, 20)
place('main.asm', 1, 'SECTION')
vim.cmd('silent write')
local deep = vim.fn.bufadd(work .. '/engine/deep/b.inc')
vim.wait(10000, function() return #vim.diagnostic.get(deep) > 0 and #vim.diagnostic.get(0) > 0 end, 20)
local function shown(buf)
  local out = {}
  for _, d in ipairs(vim.diagnostic.get(buf)) do
    table.insert(out, (d.lnum + 1) .. ' ' .. (d.severity == vim.diagnostic.severity.ERROR and 'E' or 'W') .. ' ' ..
      (d.source or '') .. ' ' .. d.message)
  end
  return table.concat(out, '; ')
end
check('a save builds: the error two INCLUDEs deep',
  shown(deep) == '3 E rgbasm Undefined macro `undefined_macro`', shown(deep))
check('a save builds: the error in the file saved', shown(0) == '5 E rgbasm syntax error, unexpected symbol', shown(0))
vim.lsp.stop_client(client_id)
vim.wait(3000, function() return vim.lsp.client_is_stopped(client_id) end, 20)

local f = io.open(vim.env.RESULTS, 'w')
f:write(table.concat(results, '\n') .. '\n')
f:close()
vim.cmd('qall!')
